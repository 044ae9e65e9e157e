#pragma once

#include <QString>

namespace quendrel {

// How a step of an update cycle ended when it did not succeed. The message
// is what the window and the tray show after the program's title.
struct UpdateFailure {
    QString message;
    // Why, in the words of whatever refused: libcurl's error text, the
    // socket's error, the server's last reply, the HTTP status, the system's
    // error for a file. For the log and the status bar's tool tip; never
    // holds a password.
    QString detail = {};
    // The cycle was called off (the program is ending): nothing is shown.
    bool cancelled = false;
    // The key the server showed when it was not trusted ("SHA256:..."):
    // the window offers to trust it. Empty otherwise.
    QString offeredKey = {};

    // An error the steps do not expect: its description and number.
    static UpdateFailure Unexpected(const QString& description, int number, const QString& detail = {});
    // A failed system call on the file named (what it is and its path),
    // from its errno.
    static UpdateFailure FromErrno(int error, const QString& file);
    static UpdateFailure Cancelled();
};

// The system's description of an errno value ("No such file or directory").
QString SystemErrorText(int error);

// The program's own numbers for the errors that are not the system's.
inline constexpr int kInvalidArgumentError = 5;
inline constexpr int kOverflowError = 6;

// The texts the cycle shows.
namespace update_text {
inline const QString kRequiredFieldsMissing = QStringLiteral("Required Fields Missing..");
inline const QString kUnableToEstablish = QStringLiteral("Unable to Establish Internet Connection");
inline const QString kUnableToParse = QStringLiteral("Unable to Parse IP Address Data");
inline const QString kCantFindSourceFile = QStringLiteral("Can't find Source File");
inline const QString kUnableToSetRemoteDirectory = QStringLiteral("Unable to Set Remote Directory..");
inline const QString kUnableToUpload = QStringLiteral("Unable to Upload HTML Page..");
inline const QString kActiveTlsUnavailable = QStringLiteral("Active Mode Unavailable with TLS..");
inline const QString kEstablishing = QStringLiteral("Establishing Internet Connection..");
inline const QString kGettingData = QStringLiteral("Getting IP Address Data..");
inline const QString kClosing = QStringLiteral("Closing Internet Connection..");
inline const QString kParsing = QStringLiteral("Parsing IP Address Data..");
inline const QString kCreatingPage = QStringLiteral("Creating HTML Page..");
inline const QString kUploading = QStringLiteral("Uploading HTML Page..");
// The address of a page as the texts and the log show it: as typed, but
// with a password written into it ("http://user:password@host/") replaced
// by "***".
QString ShownUrl(const QString& url);
// The password written into the address of a page, as typed (percent
// escapes and all); empty when there is none.
QString PasswordInUrl(const QString& url);
inline QString UnableToConnectTo(const QString& where) { return QStringLiteral("Unable to Connect to ") + where; }
inline QString ConnectingTo(const QString& where) { return QStringLiteral("Connecting to ") + where + QStringLiteral(".."); }
}  // namespace update_text

}  // namespace quendrel
