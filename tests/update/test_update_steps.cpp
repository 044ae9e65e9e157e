#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <tuple>

#include "app/settings_test_driver.h"
#include "app/update_driver.h"
#include "common/file_io.h"
#include "common/program_state.h"
#include "settings/settings_model.h"
#include "support/test_files.h"
#include "support/test_servers.h"
#include "update/address_reach.h"
#include "update/curl_handle.h"
#include "update/ftp_upload.h"
#include "update/local_ip.h"
#include "update/page_file.h"
#include "update/update_inputs.h"
#include "update/web_page_ip.h"

using namespace quendrel;
using namespace quendrel::test;
using namespace quendrel::update_text;
using namespace Qt::StringLiterals;

namespace {

// A page cut between its start and end strings: the address, or "!" and the failure's message and detail.
struct Cut { QString page, start, end, address; };

// An address looked up: the page, what the step makes of it, and the markers
// it looks for. A failure of kNoPage stands for "Unable to Connect to " + url.
struct Lookup { QString url, address = {}, failure = {}, start = u"<ip>"_s, end = u"</ip>"_s; };
const QString kNoPage = u"no page"_s;
// "Unable to Parse IP Address Data" once the strings were found: the text between them is no address.
const QString kNotAnAddress = u"no address"_s;

// An upload, in active mode or not, to the remote path under the name given, over an old page in the FTP root's
// storedIn ("" or ending in "/"). One with a failure message sends localFile (the page when empty). The user:
// writer, or mute with a failure message, unless named. The commands the server gets after the CWD, "<tmp>" for the
// temporary name (none given: the STOR of it in the mode asked for, its rename, QUIT; none at all on a failure).
struct Upload { bool active; QString remotePath, destFilename, storedIn, localFile = {}, message = {}, user = {}, commands = {}; };

// An upload that waits at the server: the user (none: the silent port, which never greets) and the last command
// the server gets.
struct Stall { QString user; QByteArray last; };

// A step that fails, and a part of the detail that says why.
struct Failing { std::function<std::optional<UpdateFailure>()> step; QString because; };

// How a test writes its own files: with this mode whatever they had.
WriteRules WithMode(mode_t mode) { return {AtLink::WriteThrough, mode, {}}; }

// A page that is not written: the template named (none: the default page),
// why, and whether the page's directory may be written.
struct Refusal { QString templateName, message; bool writableDirectory = true; };

// Each text input, and whether a cycle with it empty is refused (R) or not
// (-): in turn with the address from a web page and the page from a
// template; web page, default page; the host's address, a template; the
// host's address, the default page.
const std::tuple<const char*, QString UpdateInputs::*, const char*> kTextInputs[] = {
    {"ipWebPage", &UpdateInputs::ipWebPage, "RR--"},     {"startString", &UpdateInputs::startString, "----"},
    {"endString", &UpdateInputs::endString, "----"},     {"templatePath", &UpdateInputs::templatePath, "R-R-"},
    {"remotePath", &UpdateInputs::remotePath, "----"},   {"destFilename", &UpdateInputs::destFilename, "RRRR"},
    {"server", &UpdateInputs::server, "RRRR"},           {"username", &UpdateInputs::username, "RRRR"},
    {"password", &UpdateInputs::password, "RRRR"}};

using SettingChanges = QList<std::pair<Setting, QVariant>>;

// A Test button's run with settings changed from the window's: its report (the update's own failure texts), how
// the detail ends, and the FTP commands after USER and PASS (never a STOR).
struct ButtonTest { bool ftp; SettingChanges changes; QString report, detail = {}, commands = {}; };

// The lines logged to quendrel.update (not printed); a test that reads them clears them first.
QStringList updateLog;
QtMessageHandler printOtherMessages = nullptr;

void KeepUpdateLog(QtMsgType type, const QMessageLogContext& context, const QString& line)
{
    if (qstrcmp(context.category, "quendrel.update") == 0)
        updateLog << line;
    else
        printOtherMessages(type, context, line);
}

}  // namespace

// The steps of an update cycle one by one: what it starts from (the port
// box's text, the fields it needs, the date and time it shows, the host's own
// addresses), the address from the IP web page (fetched, decoded, cut out; or
// why there is none), the page file, and the page's upload; the network steps
// against the local HTTP and FTP servers.
class TestUpdateSteps : public QObject {
    Q_OBJECT

    // The local server's URL: path, then body percent-encoded (so that any bytes come back as they are).
    QString Url(const char* path, QByteArray body = {}) { return servers_.HttpUrl(path + body.toPercentEncoding()); }
    // Every page with a body comes with status 404: the status is not examined.
    QString Echo(const QByteArray& body) { return Url("/echo?status=404&body=", body); }
    // Pages are written into a fresh directory, from the default line or from a template beside them.
    QString Path(const QString& name = kPageFileName) const { return dir_->filePath(name); }
    // The window's values (a login as writer into "site", the /ip page), then the changes.
    void Configure(SettingsModel& settings, const SettingChanges& changes)
    {
        for (const auto& [setting, value] : SettingChanges{{Setting::Server, "127.0.0.1"}, {Setting::Port, servers_.FtpPort()},
                 {Setting::Username, "writer"}, {Setting::Password, "secret"}, {Setting::RemotePath, "site"},
                 {Setting::IPWebPage, Url("/ip")}} + changes)
            settings.Set(setting, value);
    }
    // The address and the date carry tags that come later and earlier in the order of replacement.
    PageContent Content(const QString& name = {}) const
    {
        return {name.isEmpty(), name.isEmpty() ? QString() : Path(name), u"1.2.3.4<TIME>"_s, u"D<IP>"_s, u"下午"_s};
    }

private slots:
    void initTestCase()
    {
        // The local HTTP server is reached directly, whatever proxy the
        // environment names. For FTP, one that nobody answers stands there
        // throughout: through it, libcurl would turn the upload into an HTTP PUT.
        for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
        qputenv("ftp_proxy", "http://127.0.0.1:1");
        QVERIFY(servers_.Start());
        printOtherMessages = qInstallMessageHandler(KeepUpdateLog);
        // Accepts connections and never says a word.
        QVERIFY(silent_.listen(QHostAddress::LocalHost));
        // Line ends of every kind and bytes no text has: a text-mode transfer would change them.
        page_ = "<html>\r\nline\nline\r\0\xFF\xFE</html>\r\n"_ba.repeated(8000);
        QVERIFY(pageFile_.open() && pageFile_.write(page_) == page_.size() && pageFile_.flush());
    }

    void init() { dir_.emplace(); }

    // What the cut makes of a page: the first start string and the first end string, or without either the
    // line that holds a plain answer; and only an address is taken.
    void addressCut_data()
    {
        QTest::addColumn<Cut>("row");
        const auto notAnAddress = [](const char* found) { return u"!"_s + kUnableToParse + ": the text found is no IP address: \"" + found + '"'; };
        QTest::newRow("first markers, case counts") << Cut{"<IP>1.1.1.1</IP><ip>2.2.2.2</ip><ip>3.3.3.3</ip>", "<ip>", "</ip>", "2.2.2.2"};
        QTest::newRow("blanks and line breaks trimmed") << Cut{"<ip> \t1.2.3.4\r\n </ip>", "<ip>", "</ip>", "1.2.3.4"};
        QTest::newRow("end in start") << Cut{"ab1b", "ab", "b", "!Invalid procedure call or argument - 5: the end string comes before the start string ends"};
        QTest::newRow("adjacent markers") << Cut{"<ip></ip>", "<ip>", "</ip>", notAnAddress("")};
        QTest::newRow("plain, blanks, first line") << Cut{"  203.0.113.7 \r\n198.51.100.1\n", "", "", "203.0.113.7"};
        QTest::newRow("start only, address on the next line") << Cut{"<p>Current IP Address:\n 192.0.2.1\n</p>", "Address:", "", "192.0.2.1"};
        QTest::newRow("end only") << Cut{"192.0.2.2</b>", "", "</b>", "192.0.2.2"};
        QTest::newRow("start missing") << Cut{"192.0.2.2", "IP:", "", "!" + kUnableToParse + ": no start string \"IP:\" in the page"};
        QTest::newRow("captive portal") << Cut{"<title>Wi-Fi</title><ip>Please log in\tfirst</ip>", "<ip>", "</ip>", notAnAddress("Please log in first")};
        // Cut at 80 characters, not between the halves of one; format characters shown as "?".
        QTest::newRow("error page, cut at 80") << Cut{"<h1>502 Bad\u202EGateway</h1>" + QString(55, u'x') + "😀", "", "", notAnAddress("<h1>502 Bad?Gateway</h1>" + QByteArray(55, 'x'))};
        QTest::newRow("IPv6 compressed") << Cut{"2001:db8::1\n", "", "", "2001:db8::1"};
        QTest::newRow("IPv4-mapped") << Cut{"::ffff:192.0.2.1", "", "", "::ffff:192.0.2.1"};
        QTest::newRow("IPv6 with zone") << Cut{"fe80::1%eth0", "", "", notAnAddress("fe80::1%eth0")};
        for (const char* malformed : {"1.2.3", "01.2.3.4", "256.1.1.1", "1.2.3.4.5", "1.2.3.4 5.6.7.8", "0x7f.0.0.1",
                                      "2001:db8:::1", "2001:db8::g", "1:2:3:4:5:6:7:8:9", "１.２.３.４"})
            QTest::newRow(malformed) << Cut{QString::fromUtf8(malformed), "", "", notAnAddress(malformed)};
    }

    void addressCut()
    {
        QFETCH(Cut, row);
        const TextResult cut = CutIPAddress(row.page, row.start, row.end, [](auto&&) {});
        QCOMPARE(cut.failure ? u"!"_s + cut.failure->message + ": " + cut.failure->detail : cut.text, row.address);
    }

    // Fetched, decoded and cut: the status texts on the way.
    void webPageIP_data()
    {
        QTest::addColumn<Lookup>("row");
        QTest::newRow("redirection followed") << Lookup{Url("/redirect?to=/ip"), "203.0.113.7"};
        QTest::newRow("endless, cut at the cap") << Lookup{Url("/endless"), "192.0.2.99"};
        QTest::newRow("empty page") << Lookup{Echo({}), {}, kUnableToParse};
        QTest::newRow("UTF-8") << Lookup{Echo("\xC3\xA9: 192.0.2.5 \xE2\x82\xAC"), "192.0.2.5", {}, "é:", "€"};
        // Closed short of its length, in the middle of the euro sign's three
        // bytes: what came is the page, and still read as UTF-8.
        QTest::newRow("cut mid-character")
            << Lookup{Url("/echo?length=100000&body=", "\xC3\xA9:192.0.2.7x\xE2\x82"), "192.0.2.7", {}, "é:", "x"};
        // A last byte or two that no UTF-8 character begins with: not cut off, the page is Windows-1252.
        for (const auto& [tail, end] : {std::pair{"\xC1", u"Á"}, {"\xF5", u"õ"}, {"\xE0\x80", u"à€"}, {"\xED\xA0", u"í\xA0"}})
            QTest::addRow("ends in %s", QByteArray(tail).toHex().constData())
                << Lookup{Echo("192.0.2.8 "_ba + tail), "192.0.2.8", {}, {}, QString::fromUtf16(end)};
        // A plain answer that breaks off may have lost the address's last digits.
        QTest::newRow("plain answer cut short") << Lookup{Url("/echo?length=100&body=", "203.0.113.4"), {}, kNotAnAddress, {}, {}};
        // A compressed page is decoded.
        QTest::newRow("gzip") << Lookup{Url("/gzip"), "203.0.113.7", {}, {}, {}};
        QTest::newRow("refused port") << Lookup{"http://127.0.0.1:1/", {}, kNoPage};
        QTest::newRow("file scheme") << Lookup{"file:///etc/passwd", {}, kNoPage};
        QTest::newRow("redirection to a file") << Lookup{Url("/redirect?to=", "file:///etc/passwd"), {}, kNoPage};
        QTest::newRow("redirection loop") << Lookup{Url("/redirect"), {}, kNoPage};
    }

    void webPageIP()
    {
        QFETCH(Lookup, row);
        QStringList texts;
        const TextResult page = GetWebPageIP(row.url, row.start, row.end, [&](const QString& t) { texts << t; }, {});
        QCOMPARE(page.text, row.address);
        const bool noPage = row.failure == kNoPage;
        QCOMPARE(page.failure ? page.failure->message : QString(),
                 noPage ? UnableToConnectTo(row.url) : row.failure == kNotAnAddress ? kUnableToParse : row.failure);
        const QStringList all{kEstablishing, ConnectingTo(row.url), kGettingData, kClosing, kParsing};
        // "Parsing" once both markers were found, whatever came of it.
        QCOMPARE(texts, all.first(noPage ? 2 : row.failure == kUnableToParse ? 4 : 5));
    }

    // The request's header lines after the Host line, as the echo page gives them back.
    void requestHeaders()
    {
        const TextResult page = FetchWebPage(Url("/echo"), [](auto&&) {}, {});
        static const QRegularExpression headers(u"\nUser-Agent: Quendrel\nAccept: \\*/\\*\nAccept-Encoding: [^\n]*gzip[^\n]*\n"
                                                 "Cache-Control: no-cache\nPragma: no-cache\n\n"_s);
        QVERIFY2(page.text.contains(headers), qPrintable(page.text));
    }

    // The pages are asked in turn, each with its own strings, a hanging one for no longer than its limit, each
    // failure logged before the next is asked; when all fail, the last one's failure stands and names it.
    void otherPagesAsked()
    {
        const IPWebPageChoice refused{u"http://127.0.0.1:1/"_s}, hangs{Url("/hang")}, plain{Echo("198.51.100.4\n")},
            noStrings{Echo("nothing"), u"<ip>"_s, u"</ip>"_s}, good{Url("/ip"), u"<ip>"_s, u"</ip>"_s};
        QStringList texts, failed;
        const auto ask = [&](const QList<IPWebPageChoice>& pages) {
            return GetAddressFromPages(pages, [&](const QString& t) { texts << t; }, {},
                [&](const IPWebPageChoice& page, const UpdateFailure& failure) { failed << page.url + u' ' + failure.message; },
                std::chrono::seconds(1));
        };
        const QDeadlineTimer deadline(5000);
        TextResult found = ask({refused, hangs, noStrings, plain, good});
        QVERIFY(!deadline.hasExpired());
        QCOMPARE(found.text + u' ' + found.detail, "198.51.100.4 from " + plain.url + ", HTTP status 404, 13 bytes");
        QCOMPARE(texts.count(kEstablishing), 4);
        QCOMPARE(failed, QStringList({refused.url + u' ' + UnableToConnectTo(refused.url), hangs.url + u' ' +
                                      UnableToConnectTo(hangs.url), noStrings.url + u' ' + kUnableToParse}));
        found = ask({refused, noStrings});
        QCOMPARE(found.failure->message, kUnableToParse);
        QVERIFY2(found.failure->detail.startsWith(noStrings.url + ", the last of 2 pages asked: HTTP status 404, 7 bytes; "
                                                  "no start string \"<ip>\""), qPrintable(found.failure->detail));
    }

    void uploads_data()
    {
        QTest::addColumn<Upload>("row");
        QTest::newRow("active, login directory") << Upload{true, "", "index.html", ""};
        QTest::newRow("active, blanks, hash, trailing slash")
            << Upload{true, "site/nested dir/", "my #1.htm", "site/nested dir/"};
        QTest::newRow("absolute, percent and non-ASCII in name")
            << Upload{false, "/site/nested dir/deeper", "100% Zürich.htm", "site/nested dir/deeper/"};
        // Dot segments are the server's to resolve (its login directory need
        // not be its root), not folded away on the way.
        QTest::newRow("parent") << Upload{false, "..", "d.htm", ""};
        QTest::newRow("missing directory") << Upload{false, "site/none", "f.htm", {}, {}, kUnableToSetRemoteDirectory};
        // Opened before STOR: nothing is stored, not even an empty file.
        QTest::newRow("missing local file") << Upload{false, "site", "f.htm", {}, "/none/f.htm", kUnableToUpload};
        QTest::newRow("local file is a directory") << Upload{false, "site", "f.htm", {}, "/", kUnableToUpload};
        // STOR empties the file it names before the data comes; here the data connection never does.
        QTest::newRow("data connection fails") << Upload{false, "site", "f.htm", "site/", {}, kUnableToUpload, "nodata",
                                                         "EPSV\nTYPE I\nSTOR <tmp>\nDELE <tmp>\n"};
        QTest::newRow("rename refused") << Upload{false, "site", "f.htm", "site/", {}, {}, "norename",
            "EPSV\nTYPE I\nSTOR <tmp>\nRNFR <tmp>\nRNTO f.htm\nEPSV\nSTOR f.htm\nDELE <tmp>\nQUIT\n"};
        QTest::newRow("EPSV port unanswered") << Upload{false, "site", "f.htm", "site/", {}, {}, "blackhole",
            "EPSV\nPASV\nTYPE I\nSTOR <tmp>\nRNFR <tmp>\nRNTO f.htm\nQUIT\n"};
    }

    // One that works replaces an old, longer page whole: one login, one CWD of the whole path, one binary STOR of
    // a temporary name beside it in the mode asked for, renamed over the page, QUIT; a server that refuses the
    // rename gets the STOR of the page's own name then, which is logged. One that fails leaves the old page whole,
    // and as "mute", who never gets an answer to QUIT, drops the connection at once, without QUIT and not held up
    // by that wait. No temporary file stays behind.
    void uploads()
    {
        QFETCH(Upload, row);
        const bool fails = !row.message.isEmpty();
        const QString path = servers_.FtpRoot() + u'/' + row.storedIn + row.destFilename;
        QFile::remove(path);
        QVERIFY(QFile::copy(pageFile_.fileName(), path) && QFile::resize(path, page_.size() * 2));
        QFile::remove(servers_.FtpCommandLog());
        const QString user = !row.user.isEmpty() ? row.user : fails ? u"mute"_s : u"writer"_s;
        const FtpTarget target{u"127.0.0.1"_s, servers_.FtpPort(), user, u"secret"_s, row.remotePath, row.active,
                               row.localFile.isEmpty() ? pageFile_.fileName() : row.localFile, row.destFilename};
        QStringList texts;
        updateLog.clear();
        const QDeadlineTimer deadline(40000);
        const auto failure = UploadPageFile(target, [&](const QString& text) { texts << text; }, {});
        QVERIFY(!deadline.hasExpired());
        QCOMPARE(failure ? failure->message : QString(), row.message);
        const QStringList all{kEstablishing, ConnectingTo(u"127.0.0.1"_s), kUploading, kClosing};
        QCOMPARE(texts, all.first(!fails ? 4 : row.message == kUnableToUpload ? 3 : 2));
        QVERIFY(ReadFile(path) == (fails ? page_ + QByteArray(page_.size(), '\0') : page_));
        const QString temporary = u"quendrel-upload-"_s + row.destFilename;
        QVERIFY(!QDirIterator(servers_.FtpRoot(), {temporary}, {}, QDirIterator::Subdirectories).hasNext());
        const QString cwd = row.remotePath.isEmpty() ? QString() : u"CWD "_s + row.remotePath + u'\n';
        QString commands = !row.commands.isEmpty() || fails ? row.commands : (row.active ? u"EPRT\n"_s : u"EPSV\n"_s)
            + "TYPE I\nSTOR <tmp>\nRNFR <tmp>\nRNTO " + row.destFilename + "\nQUIT\n";
        QCOMPARE(QString::fromUtf8(ReadFile(servers_.FtpCommandLog())),
                 u"USER "_s + user + "\nPASS\nPWD\n" + cwd + commands.replace(u"<tmp>"_s, temporary));
        QCOMPARE(updateLog.filter(u"refused to rename"_s).size(), user == u"norename"_s ? 1 : 0);
    }

    // A reply read with the command that asked for it is no reason to wait: as "eager", whose reply to EPSV comes
    // before EPSV is sent, each upload would wait a second more: ten of them over ten seconds, well past the
    // deadline, which leaves a loaded machine (or a sanitizer build) room for the uploads themselves.
    void quickReplyNotWaitedFor()
    {
        const FtpTarget target{u"127.0.0.1"_s, servers_.FtpPort(), u"eager"_s, u"secret"_s, u"site"_s, false,
                               pageFile_.fileName(), u"eager.htm"_s};
        const QDeadlineTimer deadline(8000);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(UploadPageFile(target, [](auto&&) {}, {}), std::nullopt);
        QVERIFY(!deadline.hasExpired());
    }

    void stopEndsAWait_data()
    {
        QTest::addColumn<Stall>("row");
        QTest::newRow("greeting") << Stall{};
        for (const char* command : {"PASS", "CWD", "EPSV", "STOR", "RNTO"})
            QTest::newRow(command) << Stall{u"quiet-"_s + command, command};
        QTest::newRow("data connection") << Stall{"blackhole", "EPSV"};
        QTest::newRow("QUIT") << Stall{"mute", "QUIT"};
    }

    // A server that never greets, one that stops answering after each command, one whose data connection never
    // answers: without the stop each waits for a network limit. The stop is asked for once the worker waits
    // there; it cuts the connection, and the server hears nothing more (no QUIT).
    void stopEndsAWait()
    {
        QFETCH(Stall, row);
        const FtpTarget target{u"127.0.0.1"_s, row.user.isEmpty() ? silent_.serverPort() : servers_.FtpPort(), row.user,
                               u"secret"_s, u"site"_s, false, pageFile_.fileName(), u"waits.htm"_s};
        QFile::remove(servers_.FtpCommandLog());
        const auto heard = [&] { return ReadFile(servers_.FtpCommandLog()).split('\n'); };
        std::optional<UpdateFailure> failure;
        std::jthread worker([&](std::stop_token stop) { failure = UploadPageFile(target, [](auto&&) {}, stop); });
        QTRY_VERIFY(row.user.isEmpty() ? silent_.hasPendingConnections() : heard().value(heard().size() - 2).startsWith(row.last));
        const QDeadlineTimer deadline(5000);
        worker.request_stop();
        worker.join();
        QVERIFY(!deadline.hasExpired() && failure && failure->cancelled);
        const bool quiet = row.user.startsWith(u"quiet-"_s);  // its log ends when the connection does
        QTRY_VERIFY(!quiet || heard().contains("(closed)"));
        QVERIFY2(!quiet || heard().value(heard().size() - 3).startsWith(row.last), heard().join('|').constData());
    }

    void failureDetails_data()
    {
        QTest::addColumn<Failing>("row");
        const auto lookup = [](QString url, const char* because) -> Failing {
            return {[=] { return GetWebPageIP(url, u"<ip>"_s, u"</ip>"_s, [](auto&&) {}, {}).failure; }, because};
        };
        // A password written into the page's address, percent-escaped or without a scheme, is shown as "***".
        QTest::newRow("password in the address") << lookup(u"http://me:secret%40x@127.0.0.1:1/"_s, "127.0.0.1 port 1");
        QTest::newRow("...without a scheme") << lookup(u"me:secret@127.0.0.1:1/"_s, "127.0.0.1 port 1");
        QTest::newRow("missing template") << Failing{[this] { return CreatePageFile(Content(u"t"_s), Path()); },
                                                     u"/t: "_s + std::strerror(ENOENT)};
    }

    // Why a step failed, in the words of what refused it; never with the password.
    void failureDetails()
    {
        QFETCH(Failing, row);
        const UpdateFailure failure = row.step().value_or(UpdateFailure());
        QVERIFY2(failure.detail.contains(row.because), qPrintable(failure.detail));
        QVERIFY2(!(failure.message + failure.detail).contains(u"secret"_s), qPrintable(failure.message + failure.detail));
    }

    // Whole cycles through the driver. Each logs one line per step at levels shown without logging rules, a failure
    // with why; the state keeps the why until the next cycle starts. A page whose strings hold no address uploads
    // nothing; with the other pages asked, the next one of the list answers with the strings remembered for it, and
    // the log says which failed.
    void cyclesThroughTheDriver()
    {
        SettingsModel settings;
        ProgramState state;
        Configure(settings, {{Setting::Password, "wrong"}});  // the default page, active, markers <ip> and </ip>
        UpdateDriver driver(settings, state, dir_->path());
        QSignalSpy ended(&driver, &UpdateDriver::UpdateEnded);
        // A wrong password: the reply that refused it is the why.
        updateLog.clear();
        driver.DoUpdate();
        QVERIFY(ended.wait(10000));
        QVERIFY2(state.StatusDetail().contains(u"the server's last reply: 530 "_s), qPrintable(state.StatusDetail()));
        QCOMPARE(updateLog.mid(0, 3), QStringList({u"Update started"_s, u"IP address: 203.0.113.7 from "_s + Url("/ip")
                 + u", HTTP status 200, 60 bytes"_s, u"HTML page: written to "_s + Path()}));
        QVERIFY(updateLog.size() == 4 && updateLog[3].startsWith(u"FTP upload failed: Unable to Connect to 127.0.0.1 ("));

        // The right one, with the other pages asked after a portal's page, where the strings hold no address: the
        // second of the list answers, with the strings remembered for it. The why goes as the cycle starts.
        const QString portal = Echo("<p>Log in to use the Wi-Fi: <ip>Welcome!</ip></p>");
        Configure(settings, {{Setting::DestFilename, "fallback.htm"}, {Setting::IPWebPage, portal}, {Setting::TryOtherPages, true}});
        settings.SetIPWebPages({portal, Echo("198.51.100.4"), Url("/ip")});
        settings.SetRememberedStrings({{Echo("198.51.100.4"), {}}});
        updateLog.clear();
        driver.DoUpdate();
        QCOMPARE(state.StatusDetail(), QString());
        QVERIFY(ended.wait(10000));
        QVERIFY2(state.StatusText().startsWith(u"Quendrel (198.51.100.4 - "_s), qPrintable(state.StatusText()));
        QVERIFY(ReadFile(servers_.FtpRoot() + u"/site/fallback.htm"_s).contains("198.51.100.4"));
        QVERIFY2(updateLog.value(1).startsWith(u"IP address from "_s + portal + u" failed: "_s + kUnableToParse) &&
                     updateLog.value(1).endsWith(u"asking the next page"_s) &&
                     updateLog.value(2).startsWith(u"IP address: 198.51.100.4 from "_s + Echo("198.51.100.4")),
                 qPrintable(updateLog.join(u'\n')));
    }

    // The Test buttons' work with the window's values changed by the row, and nothing kept: no address, no
    // picture, no page.
    void settingsTests_data()
    {
        QTest::addColumn<ButtonTest>("row");
        QTest::newRow("login") << ButtonTest{true, {}, "Test: logged in to 127.0.0.1", "/site/", "PWD\nCWD site\nQUIT\n"};
        QTest::newRow("address") << ButtonTest{false, {}, "Test: 203.0.113.7 from " + Url("/ip"), "60 bytes"};
        QTest::newRow("no start string, the page's beginning")
            << ButtonTest{false, {{Setting::IPWebPage, Echo("<p>Address\t192.0.2.8</p>")}}, kUnableToParse,
                          "no start string \"<ip>\" in the page; the page begins: \"<p>Address 192.0.2.8</p>\""};
        QTest::newRow("directly connected") << ButtonTest{false, {{Setting::ConnectType, true}},
                                                          "Test: " + GetLocalIP() + " from this host's name"};
    }

    void settingsTests()
    {
        QFETCH(ButtonTest, row);
        SettingsModel settings;
        ProgramState state;
        Configure(settings, row.changes);
        state.SetCurrentIP(u"192.0.2.200"_s);
        SettingsTestDriver driver(settings, state, dir_->path());
        QSignalSpy ended(&driver, &SettingsTestDriver::TestEnded);
        QFile::remove(servers_.FtpCommandLog());
        updateLog.clear();
        row.ftp ? driver.TestFtpLogin() : driver.TestAddress();
        QVERIFY(ended.wait(30000));
        QVERIFY(!state.Testing());
        QCOMPARE(state.StatusText(), "Quendrel (" + row.report + ")");
        QVERIFY2(state.StatusDetail().endsWith(row.detail), qPrintable(state.StatusDetail()));
        if (row.ftp)
            QCOMPARE(QString::fromUtf8(ReadFile(servers_.FtpCommandLog())), "USER writer\nPASS\n" + row.commands);
        QCOMPARE(state.CurrentIP(), u"192.0.2.200"_s);
        QCOMPARE(state.Image(), StateImage::Ready);
        QVERIFY(!QFile::exists(Path()));
        QVERIFY2(updateLog.size() == 1 && updateLog[0].startsWith(row.ftp ? u"FTP test"_s : u"IP address test"_s)
                     && !updateLog[0].contains(u"secret"_s), qPrintable(updateLog.join(u'\n')));
    }

    // Only a host name (IDN too), an IPv4 or an IPv6 address (with a zone) makes a URL, naming no other host.
    void directoryUrl_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("url");  // "" for none
        for (const char* server : {"::%x@example.net?", "[::1x", "[::1]x", "fe80::1%a/b", "1.2.3", "0x7f.1", "-a.example",
                                   "a..example", "h:21", "a＠b.example", "１.２.３", "fe80::1%abcdefghijklmnop"})
            QTest::newRow(server) << QString::fromUtf8(server) << "";
        QTest::newRow("NUL") << u"ftp.example.com\0.evil"_s << "";
        for (const char* server : {"127.0.0.1", "[::1]", "ftp.Example.com.", "a_b", "bücher.example", "☃.net", "例え。jp"})
            QTest::newRow(server) << QString::fromUtf8(server) << u"ftp://%1:21/www/"_s.arg(server);
        for (const char* server : {"fe80::1%eth0", "[fe80::1%eth0]", "[fe80::1%25eth0]"})
            QTest::newRow(server) << QString::fromUtf8(server) << "ftp://[fe80::1%25eth0]:21/www/";
    }

    // A bare IPv6 address goes in brackets; the path is one escaped piece
    // (libcurl writes its escapes in lower case).
    void directoryUrl()
    {
        QFETCH(QString, server);
        QTEST(QString::fromStdString(FtpDirectoryUrl(server, 21, u"www"_s).value_or("")), "url");
        QCOMPARE(FtpDirectoryUrl(u"::1"_s, 2121, u"a%#?;/b"_s).value_or(""), "ftp://[::1]:2121/a%25%23%3f%3b%2fb/");
    }

    void pageWritten_data()
    {
        QTest::addColumn<QByteArray>("templateBytes");  // null: the default page
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("default page") << QByteArray()
                                      << "<html><body><center><b>1.2.3.4<TIME></b><br>D<IP> \xE4\xB8\x8B\xE5\x8D\x88"
                                         "</center></body></html>\r\n"_ba;
        // Each tag as often as it stands, only in upper case, replaced in turn
        // (the address's "<TIME>" is, the date's "<IP>" is not); the last line without its break.
        QTest::newRow("tags") << "<IP><IP> <DATE>-<DATE>\r\n<TIME>\r\n<ip><Date><time>"_ba
                              << "1.2.3.4\xE4\xB8\x8B\xE5\x8D\x88" "1.2.3.4\xE4\xB8\x8B\xE5\x8D\x88 D<IP>-D<IP>\r\n"
                                 "\xE4\xB8\x8B\xE5\x8D\x88\r\n<ip><Date><time>\r\n\r\n"_ba;
        QTest::newRow("line ends, empty lines") << "a\r\n\nb\r\rc\n\n"_ba << "a\r\n\r\nb\r\n\r\nc\r\n\r\n\r\n"_ba;
        QTest::newRow("empty template") << ""_ba << "\r\n"_ba;
        QTest::newRow("UTF-8") << "caf\xC3\xA9 \xE2\x82\xAC"_ba << "caf\xC3\xA9 \xE2\x82\xAC\r\n\r\n"_ba;
        QTest::newRow("Windows-1252") << "caf\xE9 \x80"_ba << "caf\xC3\xA9 \xE2\x82\xAC\r\n\r\n"_ba;
    }

    // A new page is readable by all.
    void pageWritten()
    {
        QFETCH(QByteArray, templateBytes);
        const PageContent content = Content(templateBytes.isNull() ? QString() : u"page.tpl"_s);
        QVERIFY(templateBytes.isNull() || WriteWholeFile(content.templatePath, templateBytes) == 0);
        QCOMPARE(CreatePageFile(content, Path()), std::nullopt);
        QTEST(ReadFile(Path()), "page");
        // The "user" bits are the owner's: the test owns the file.
        QCOMPARE(QFile::permissions(Path()), QFile::Permissions(0x6644));  // rw-r--r--
    }

    void pageRefused_data()
    {
        QTest::addColumn<Refusal>("refusal");
        const auto error = [](int e) { return QString::fromLocal8Bit(std::strerror(e)) + u" - %1"_s.arg(e); };
        QTest::newRow("hidden template") << Refusal{".tpl", kCantFindSourceFile};
        QTest::newRow("template is a directory") << Refusal{"folder", kCantFindSourceFile};
        QTest::newRow("unreadable template") << Refusal{"page.tpl", error(EACCES)};
        QTest::newRow("page directory not writable") << Refusal{{}, error(EACCES), false};
    }

    // As an ordinary user, whom file modes hold back. The old page stays as it
    // was (though anybody may write it), and nothing is left beside it.
    void pageRefused()
    {
        QFETCH(Refusal, refusal);
        QVERIFY(WriteWholeFile(Path(u".tpl"_s), "<IP>", WithMode(0644)) == 0 && QDir(dir_->path()).mkdir(u"folder"_s));
        QVERIFY(WriteWholeFile(Path(u"page.tpl"_s), "<IP>", WithMode(0)) == 0);
        QVERIFY(WriteWholeFile(Path(), "old", WithMode(0666)) == 0);
        const QStringList before = QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        QVERIFY(::chmod(qPrintable(dir_->path()), refusal.writableDirectory ? 0777 : 0555) == 0);
        const PageContent content = Content(refusal.templateName);
        QVERIFY(RunAsOrdinaryUser([&] { return CreatePageFile(content, Path()).value_or(UpdateFailure()).message == refusal.message; }));
        QVERIFY(::chmod(qPrintable(dir_->path()), 0700) == 0);
        QCOMPARE(ReadFile(Path()), "old"_ba);
        QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
    }

    // An old page keeps its mode, and a link in the page's place is
    // replaced, not written through.
    void pageModesAndLinks()
    {
        QVERIFY(WriteWholeFile(Path(), "old", WithMode(0600)) == 0);
        QCOMPARE(CreatePageFile(Content(), Path()), std::nullopt);
        QCOMPARE(QFile::permissions(Path()), QFile::Permissions(0x6600));  // rw-------
        QVERIFY(WriteWholeFile(Path(u"other"_s), "other") == 0);
        QVERIFY(QFile::remove(Path()) && QFile::link(Path(u"other"_s), Path()));
        QCOMPARE(CreatePageFile(Content(), Path()), std::nullopt);
        QVERIFY(!QFileInfo(Path()).isSymLink());
        QCOMPARE(ReadFile(Path(u"other"_s)), "other"_ba);
    }

    void takePort_data()
    {
        QTest::addColumn<QString>("text");
        // The port; " reset" when the box gets "21" back; then the failure, if any.
        QTest::addColumn<QString>("verdict");
        const QString overflow = u"21 Overflow - 6"_s;
        // Parsing and rounding themselves are the scheduler tests' concern.
        QTest::newRow("empty") << "" << "21 reset";
        QTest::newRow("zero, half to even") << "0,5" << "0";
        QTest::newRow("highest") << "65535" << "65535";
        QTest::newRow("one above") << "65536" << overflow;
        QTest::newRow("rounds above") << "65535,5" << overflow;
        QTest::newRow("negative") << "-1" << overflow;
        // Beyond double's range, in the digits as much as in the exponent.
        QTest::newRow("long, tenth") << "1" + QString(400, u'0') + "e-1" << overflow;
        QTest::newRow("long, tiny") << "0." + QString(400, u'0') + "1" << "0";
        QTest::newRow("huge, tiny exponent") << "9" + QString(400, u'9') + "e-99999999999999999999" << "0";
    }

    // Numbers as the locale writes them (German here), rounded half to even.
    void takePort()
    {
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(u"de_DE"_s));
        const PortVerdict verdict = TakePort(text);
        const QString failure = verdict.failure ? verdict.failure->message : QString();
        QTEST(u"%1%2 %3"_s.arg(verdict.port).arg(verdict.resetText ? " reset" : "", failure).trimmed(), "verdict");
    }

    void requiredFields()
    {
        for (const auto& [name, text, expected] : kTextInputs) {
            QString refused;
            for (const int mode : {0, 1, 2, 3}) {
                UpdateInputs in;
                in.directlyConnected = mode & 2;
                in.defaultPage = mode & 1;
                for (const auto& other : kTextInputs)
                    in.*std::get<1>(other) = name == std::get<0>(other) ? QString() : u"x"_s;
                refused += ValidateUpdateInputs(in) ? u'R' : u'-';
            }
            QVERIFY2(refused == QLatin1String(expected), qPrintable(name + u": "_s + refused));
        }
    }

    void cycleDateAndTime_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("texts");  // the date short, the time long without its zone
        QTest::newRow("en_US") << QLocale(u"en_US"_s) << "1/15/24 1:05:09 PM";
        // The zone stands in brackets or after a comma there.
        QTest::newRow("ca_ES") << QLocale(u"ca_ES"_s) << "15/1/24 13:05:09";
        QTest::newRow("be_BY") << QLocale(u"be_BY"_s) << "15.01.24 13:05:09";
    }

    void cycleDateAndTime()
    {
        QFETCH(QLocale, locale);
        const QDateTime moment(QDate(2024, 1, 15), QTime(13, 5, 9));
        QTEST(CycleDateText(moment, locale) + u' ' + CycleTimeText(moment, locale), "texts");
    }

    // The host name's IPv4 addresses as the system's resolver gives them,
    // each once (getent lists each once per socket type), in its order.
    void localAddressesAreTheResolvers()
    {
        QProcess getent;
        getent.start(u"/bin/sh"_s, {u"-c"_s, u"getent ahostsv4 \"$(hostname)\" | "
                                             "awk '!seen[$1]++ { printf \"%s%s\", sep, $1; sep = \", \" }'"_s});
        QVERIFY(getent.waitForFinished(10000));
        QCOMPARE(GetLocalIP(), QString::fromLatin1(getent.readAllStandardOutput()));
    }

    // The interface addresses visitors can reach: global unicast, not temporary, deprecated, tentative or failed;
    // each once, in order; lines that do not parse passed over.
    void globalIPv6Addresses()
    {
        const QByteArray ifInet6 = "20010db8000000000000000000000001 02 40 00 80     eth0\n"
                                   "20010db8000000000000000000000002 02 40 00 01     eth0\n"  // temporary
                                   "20010db8000000000000000000000003 02 40 00 20     eth0\n"  // deprecated
                                   "20010db8000000000000000000000004 02 40 00 40     eth0\n"  // tentative
                                   "20010db8000000000000000000000005 02 40 00 08     eth0\n"  // failed
                                   "fd000000000000000000000000000001 02 40 00 80     eth0\n"  // unique local
                                   "fe800000000000000000000000000001 02 40 20 80     eth0\n"  // link-local
                                   "00000000000000000000000000000001 01 80 10 80       lo\n"
                                   "2a001450400f080d000000000000200e 03 40 00 00    wlan0\n"
                                   "20010db8000000000000000000000001 04 40 00 80    eth1\n"  // once
                                   "2001:db8::9 02 40 00 80 eth0\nnonsense\n\n";
        QCOMPARE(GlobalIPv6Addresses(ifInet6), QStringList({u"2001:db8::1"_s, u"2a00:1450:400f:80d::200e"_s}));
    }

    // The edges of each range that visitors from the Internet cannot reach.
    void addressReach_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<AddressReach>("reach");
        using enum AddressReach;
        const std::pair<const char*, AddressReach> rows[] = {
            {"9.255.255.255", Public}, {"10.0.0.0", Private}, {"10.255.255.255", Private}, {"11.0.0.0", Public},
            {"172.15.255.255", Public}, {"172.16.0.0", Private}, {"172.31.255.255", Private}, {"172.32.0.0", Public},
            {"192.168.0.0", Private}, {"192.169.0.0", Public}, {"100.63.255.255", Public}, {"100.64.0.0", Shared},
            {"100.127.255.255", Shared}, {"100.128.0.0", Public}, {"127.255.255.255", Loopback}, {"128.0.0.0", Public},
            {"169.254.0.0", LinkLocal}, {"169.255.0.0", Public}, {"::1", Loopback}, {"::2", Public},
            {"febf:ffff::1", LinkLocal}, {"fec0::1", Public}, {"fbff::1", Public}, {"fc00::1", Private},
            {"fdff::1", Private}, {"::ffff:100.64.0.1", Shared}, {"::ffff:203.0.113.7", Public},
        };
        for (const auto& [address, reach] : rows)
            QTest::newRow(address) << QString::fromLatin1(address) << reach;
    }

    void addressReach()
    {
        QFETCH(QString, address);
        QTEST(ReachOf(address), "reach");
    }

    // Several addresses: a warning only when none of them is reachable.
    void unreachableReason()
    {
        QCOMPARE(UnreachableReason(u"192.168.1.5, 2001:db8::1"_s), QString());
        QCOMPARE(UnreachableReason(u"100.64.0.9, fe80::1"_s),
                 u"100.64.0.9 is a shared address of your provider (carrier-grade NAT), fe80::1 is a link-local address"_s);
    }

private:
    CurlGlobal curl_;
    TestServers servers_;
    QTcpServer silent_;
    QTemporaryFile pageFile_;
    QByteArray page_;
    std::optional<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(TestUpdateSteps)
#include "test_update_steps.moc"
