// The commands that reach outside the engine: downloads against a loopback server this test
// runs, the desktop opener and the 3-D player replaced by recording programs on PATH, the
// command line, the network query and the clipboard.

#include "base/codepage.h"
#include "base/command_decls.h"
#include "base/report.h"
#include "persist/save_location.h"
#include "persist/settings.h"
#include "platform/platform.h"
#include "runtime/interpreter.h"
#include "runtime/variables.h"
#include "shell/external_programs.h"
#include "shell/options.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Filled by recordBox during a test and cleared in SetUp; tests search these entries with
// Shift_JIS literals.
std::vector<std::string> s_errors; // error boxes, Shift_JIS

// Stands in for the platform's message box. It records the text of error boxes only, converted
// from UTF-8, and answers Ok to every box, so no command waits for the player.
BoxAnswer recordBox(BoxKind kind, const std::string &, const std::string &text, const std::string &,
                    const std::string &)
{
    if (kind == BoxKind::Error)
        s_errors.push_back(utf8ToSjis(text));
    return BoxAnswer::Ok;
}

// The explicit length lets an argument text be passed as given, without relying on its terminator.
void run(CommandBody body, const std::string &args)
{
    runNative(body, args.c_str(), static_cast<int>(args.size()));
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes. A file that cannot be opened gives an empty string, which the
    // tests compare like any other content.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeProgram(const fs::path &path, const std::string &text)
{
    // Gives the owner read, write and execute rights so the written shell script can be started as
    // a program.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, fs::perms::owner_all);
}

// A small HTTP/1.1 server on the loopback interface. Each path answers one way a server can:
// correctly, lying about its length, stalling, redirecting in circles.
class LoopbackServer {
public:
    LoopbackServer()
    {
        // The address is zeroed, so the port is 0 and the system picks a free one; getsockname
        // then reads the chosen port back.
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        bind(listen_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(listen_, 16);
        socklen_t size = sizeof address;
        getsockname(listen_, reinterpret_cast<sockaddr *>(&address), &size);
        port_ = ntohs(address.sin_port);
        // The serving thread starts only after port_ is known, so url() is usable as soon as the
        // constructor returns.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        // stop_ is set before the socket is shut down. When shutdown wakes the blocked accept,
        // serve() sees the flag or the failed accept and returns, and the /stall answer stops
        // waiting, so join can finish.
        stop_ = true;
        shutdown(listen_, SHUT_RDWR);
        close(listen_);
        thread_.join();
    }
    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Counts accepted connections. It is atomic because the serving thread writes it while the
    // test reads it.
    int requests() const { return requests_; }

private:
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;

    // Loops because one send may write only part of the text. MSG_NOSIGNAL keeps a client that has
    // already hung up from raising SIGPIPE in the test process; any failed send just gives up.
    static void send(int fd, const std::string &text)
    {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    // Each path answers in one fixed way. The connection is closed after every answer, including
    // the redirects that do not say so, and that close is what ends the body of /nolength.
    void answer(int fd, const std::string &path)
    {
        const std::string ok = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (path == "/ok")
            send(fd, ok + "Content-Length: 5\r\n\r\nhello");
        else if (path == "/sjis")
            send(fd, ok + "Content-Length: 4\r\n\r\n\x95\x5C\x83\x5C"); // 表ソ
        else if (path == "/extra")
            send(fd, ok + "Content-Length: 3\r\n\r\nabcdef");
        else if (path == "/nul")
            send(fd, ok + "Content-Length: 5\r\n\r\nab" + std::string(1, '\0') + "cd");
        else if (path == "/nolength")
            send(fd, ok + "\r\nno length given");
        else if (path == "/zero")
            send(fd, ok + "Content-Length: 0\r\n\r\n");
        else if (path == "/short")
            send(fd, ok + "Content-Length: 100\r\n\r\nonly ten b");
        else if (path == "/missing")
            send(fd, "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 9\r\n\r\n"
                     "not found");
        else if (path == "/redirect")
            send(fd, "HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\n\r\n");
        else if (path == "/loop")
            send(fd, "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n");
        else if (path == "/toftp")
            send(fd, "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\n"
                     "Content-Length: 0\r\n\r\n");
        else if (path == "/stall") {
            // Announces 10 bytes but sends 2, then holds the connection open until the server
            // stops. Only the client's own receive timeout can end this fetch.
            send(fd, ok + "Content-Length: 10\r\n\r\nab");
            while (!stop_) // the client must give up on its own
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else
            send(fd, "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n");
    }

    void serve()
    {
        // Serves one connection at a time, so each request is answered and closed before the next
        // is accepted.
        while (!stop_) {
            int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string request;
            char buffer[1024];
            // Reads until the blank line that ends the headers, or until the peer closes or fails;
            // any request body is ignored.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            // Counted even when the headers never completed, so a refused path must not even
            // connect for the request count to stay unchanged.
            ++requests_;
            // The path lies between the first two spaces of the request line: "GET /ok HTTP/1.1"
            // gives "/ok".
            size_t start = request.find(' ') + 1;
            answer(fd, request.substr(start, request.find(' ', start) - start));
            close(fd);
        }
    }
};

class ExternalTest : public ::testing::Test {
protected:
    fs::path root, previous;
    std::string savedPath;

    // Each test gets a fresh temporary root holding game and bin. The working folder moves into
    // game, so relative paths given to the commands land there. PATH is saved for TearDown, the
    // platform runs headless with a 16 ms clock step, message boxes are recorded, and report
    // logging and echo are turned off.
    void SetUp() override
    {
        char pattern[] = "/tmp/tsz_external_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        previous = fs::current_path();
        fs::create_directories(root / "game");
        fs::create_directories(root / "bin");
        fs::current_path(root / "game");
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        PlatformConfig config;
        config.clockStepMs = 16;
        config.headless = true;
        platformInit(config);
        g_platform.messageBox = recordBox;
        reportSetLogFolder("");
        reportSetEcho(false);
        switchToNative();
        variablesReset();
        g_interp = InterpreterState{};
        settingsReset();
        externalProgramsReset();
        s_errors.clear();
    }
    void TearDown() override
    {
        // PATH is restored first, because tests replace it with the bin folder alone.
        setenv("PATH", savedPath.c_str(), 1);
        externalProgramsReset();
        variablesReset();
        reportSetEcho(true);
        platformShutdown();
        // The previous working folder is restored before the root is removed, so the folder being
        // deleted is not the current one.
        fs::current_path(previous);
        fs::remove_all(root);
    }

    // PATH holds only the test's own programs (and the shell they are written in).
    void onlyTestPrograms() { setenv("PATH", (root / "bin").c_str(), 1); }

    // Waits for a file a started program writes last (by renaming it into place).
    static std::string awaitFile(const fs::path &path)
    {
        // Waits up to 1000 times 10 ms, about ten seconds. If the file never appears, readFile
        // gives "" and the comparison fails.
        for (int i = 0; i < 1000 && !fs::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return readFile(path);
    }

    // A program that writes its arguments, one a line, to out and exits with code.
    void recorder(const std::string &name, const fs::path &out, int code = 0)
    {
        // The script writes to out.tmp and then moves it to out, so the file appears whole and
        // awaitFile never reads half-written output. The script exits with the given code, which
        // cmd_releaseUnity reports later.
        writeProgram(root / "bin" / name,
                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                         out.string() + ".tmp'\n/bin/mv '" + out.string() + ".tmp' '" +
                         out.string() + "'\nexit " + std::to_string(code) + "\n");
    }
};

TEST_F(ExternalTest, DownloadsOnlyWholeAnnouncedBodies)
{
    LoopbackServer server;
    // With a one-second receive timeout, the /stall case ends in about a second instead of hanging
    // the test.
    g_downloadOptions.receiveTimeoutMs = 1000;
    struct Case {
        const char *path;
        std::string body;
    } cases[] = {
        {"/ok", "hello"},       {"/sjis", "\x95\x5C\x83\x5C"},
        {"/extra", "abc"},                         // bytes beyond Content-Length are dropped
        {"/nul", "ab"},                            // the text ends at its first NUL
        {"/redirect", "hello"}, {"/nolength", ""}, // no Content-Length
        {"/zero", ""},                             // Content-Length 0
        {"/short", ""},   // the connection ends before Content-Length: nothing partial
        {"/missing", ""}, // an error status
        {"/loop", ""},    // redirected in circles
        {"/toftp", ""},   // redirected away from HTTP
        {"/stall", ""},   // stops sending after two bytes
    };
    for (const Case &c : cases) {
        // Preset before each case so a failed download visibly overwrites the variable with "" and
        // does not just leave it alone.
        g_vars.strings[0] = "previous";
        run(cmd_fileDownload, "\"" + server.url(c.path) + "\", $0");
        EXPECT_EQ(g_vars.strings[0], c.body) << c.path;
    }
    g_vars.strings[0] = "previous";
    run(cmd_fileDownload, "\"ftp://127.0.0.1/file\", $0");
    EXPECT_EQ(g_vars.strings[0], "") << "only HTTP and HTTPS";
    EXPECT_TRUE(s_errors.empty()) << "network failures are not shown to the player";
}

TEST_F(ExternalTest, DownloadFailuresAreNamedAsRecorded)
{
    LoopbackServer server;
    HttpFetchResult result;
    struct Case {
        const char *path;
        const char *name;
    } cases[] = {{"/nolength", "File Size 0"},
                 {"/zero", "File Size 0"},
                 {"/short", "HttpSendRequest Error"},
                 {"/missing", "HttpQueryInfo Error"},
                 {"/loop", "HttpSendRequest Error"}};
    for (const Case &c : cases) {
        // Calls the fetcher directly so the failure kind can be checked by its recorded name, and
        // a failure never leaves a partial body.
        EXPECT_FALSE(httpFetch(server.url(c.path), g_downloadOptions, result)) << c.path;
        EXPECT_STREQ(externalDownloadFailureName(result.failure), c.name) << c.path;
        EXPECT_TRUE(result.body.empty()) << c.path;
    }
    // A text that is no URL fails at URL parsing, before any connection is made.
    EXPECT_FALSE(httpFetch("no address", g_downloadOptions, result));
    EXPECT_STREQ(externalDownloadFailureName(result.failure), "InternetCrackUrl Error");
    HttpFetchOptions small = g_downloadOptions;
    // The 5-byte /ok body exceeds a 4-byte limit, so the fetch fails as TooLarge instead of
    // truncating.
    small.maxBytes = 4;
    EXPECT_FALSE(httpFetch(server.url("/ok"), small, result));
    EXPECT_EQ(result.failure, HttpFailure::TooLarge);
}

TEST_F(ExternalTest, DownloadSavesWholeFilesInsideTheGameOrSaveFolder)
{
    LoopbackServer server;
    fs::create_directories(root / "save");
    fs::create_directories(root / "outside");
    // The link lies inside the game folder but points outside it, so "link/escape.txt" must be
    // refused even though its text looks inside.
    fs::create_directory_symlink(root / "outside", root / "game/link");

    run(cmd_fileDownload, "\"" + server.url("/ok") + "\", $0, \"news\\today.txt\"");
    EXPECT_EQ(g_vars.strings[0], "hello");
    EXPECT_EQ(readFile(root / "game/news/today.txt"), "hello") << "folders made, '\\' separates";

    int before = server.requests();
    for (std::string path : {std::string("../escape.txt"), std::string("news/../../escape.txt"),
                             (root / "x.txt").string(), std::string("link/escape.txt"),
                             std::string("."), std::string("news")}) {
        s_errors.clear();
        g_vars.strings[0] = "previous";
        run(cmd_fileDownload, "\"" + server.url("/ok") + "\", $0, \"" + path + "\"");
        EXPECT_EQ(g_vars.strings[0], "") << path;
        ASSERT_EQ(s_errors.size(), 1u) << path;
        // "... : ゲームフォルダかセーブフォルダの中を指定して下さい", naming the path
        EXPECT_NE(s_errors[0].find(path + " : \x83Q\x81[\x83\x80\x83t\x83H\x83\x8B\x83_"),
                  std::string::npos)
            << s_errors[0];
    }
    // The request count is unchanged, so every refused path was refused without any connection to
    // the server.
    EXPECT_EQ(server.requests(), before) << "a refused path is refused before fetching";
    EXPECT_FALSE(fs::exists(root / "escape.txt"));
    EXPECT_FALSE(fs::exists(root / "x.txt"));
    EXPECT_TRUE(fs::is_empty(root / "outside"));

    // The save folder is the other allowed place, even where it lies outside the game folder.
    saveLocationSetOverride((root / "elsewhere").string());
    // The save folder under the overridden location is found by loading the settings; an absolute
    // path inside it is then accepted and the missing extra folder is made.
    ASSERT_TRUE(settingsLoad("maker", "game"));
    const std::string saved = (root / "elsewhere/save/extra/news.txt").string();
    run(cmd_fileDownload, "\"" + server.url("/extra") + "\", $0, \"" + saved + "\"");
    EXPECT_EQ(readFile(saved), "abc");
    saveLocationSetOverride("");

    s_errors.clear();
    // The body is cut short, so the fetch fails: the earlier file stays as it was and the
    // directory listing below shows no leftover temporary file.
    run(cmd_fileDownload, "\"" + server.url("/short") + "\", $0, \"news/today.txt\"");
    EXPECT_EQ(readFile(root / "game/news/today.txt"), "hello") << "a failed download keeps the old";
    size_t files = 0;
    for (const auto &entry : fs::directory_iterator(root / "game/news")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
    EXPECT_TRUE(s_errors.empty());
}

// An HTTPS server on the loopback interface (Python's, with a certificate made for the test);
// skipped where python3 or openssl is missing.
class TlsServer {
public:
    TlsServer(const fs::path &folder, const std::string &name)
    {
        cert_ = (folder / (name + ".pem")).string();
        std::string key = (folder / (name + ".key")).string();
        std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                           "-nodes -days 1 -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                           key + "' -out '" + cert_ + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            return;
        fs::path script = folder / (name + ".py");
        std::ofstream(script) << R"(import http.server, os, ssl, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"secure"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], os.getpid(), flush=True)
server.serve_forever()
)";
        // exec replaces the shell, and the Python server prints its own port (bound as 0, so
        // chosen by the system) and pid on one line for fscanf.
        std::string run = "exec python3 '" + script.string() + "' '" + cert_ + "' '" + key + "'";
        pipe_ = popen(run.c_str(), "r");
        // If the line cannot be read as two numbers, port_ goes back to 0 and the server counts as
        // not running.
        if (pipe_ && std::fscanf(pipe_, "%d %d", &port_, &pid_) != 2)
            port_ = 0;
    }
    ~TlsServer()
    {
        // The server process is signalled before pclose, because pclose waits for it to exit and
        // serve_forever would never return on its own.
        if (pid_ > 0)
            kill(pid_, SIGTERM);
        if (pipe_)
            pclose(pipe_);
    }
    bool running() const { return port_ > 0; }
    const std::string &certificate() const { return cert_; }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/file"; }

private:
    std::string cert_;
    FILE *pipe_ = nullptr;
    int port_ = 0, pid_ = 0;
};

TEST_F(ExternalTest, HttpsVerifiesTheServersCertificate)
{
    TlsServer server(root, "server");
    // A second server whose certificate did not sign the first server's certificate, used as a
    // wrong trust file.
    TlsServer other(root, "other"); // a certificate of someone else
    if (!server.running() || !other.running())
        GTEST_SKIP() << "python3 with ssl and openssl are needed for a local HTTPS server";
    HttpFetchResult result;
    HttpFetchOptions trusting = g_downloadOptions;
    // Trusting exactly the server's own certificate lets verification succeed.
    trusting.caFile = server.certificate();
    ASSERT_TRUE(httpFetch(server.url(), trusting, result)) << result.detail;
    EXPECT_EQ(result.body, "secure");

    // The system's trust does not know the test's certificate; another certificate is not it.
    EXPECT_FALSE(httpFetch(server.url(), g_downloadOptions, result));
    // A failed verification counts as a connection failure.
    EXPECT_EQ(result.failure, HttpFailure::Connect) << result.detail;
    HttpFetchOptions wrong = g_downloadOptions;
    wrong.caFile = other.certificate();
    EXPECT_FALSE(httpFetch(server.url(), wrong, result));
    EXPECT_EQ(result.failure, HttpFailure::Connect) << result.detail;
    EXPECT_TRUE(result.body.empty());

    // Through the command: the untrusted server gives "" and no file.
    g_vars.strings[0] = "previous";
    run(cmd_fileDownload, "\"" + server.url() + "\", $0, \"secure.txt\"");
    EXPECT_EQ(g_vars.strings[0], "");
    EXPECT_FALSE(fs::exists(root / "game/secure.txt"));
    // Trusting the certificate through the global download options also lets the command accept
    // the server.
    g_downloadOptions.caFile = server.certificate();
    run(cmd_fileDownload, "\"" + server.url() + "\", $0, \"secure.txt\"");
    EXPECT_EQ(g_vars.strings[0], "secure");
    EXPECT_EQ(readFile(root / "game/secure.txt"), "secure");
}

TEST_F(ExternalTest, DownloadArgumentErrors)
{
    struct Case {
        const char *args;
        const char *message;
    } cases[] = {
        {"\"http://127.0.0.1/\"", "\x88\xF8\x90\x94\x82\xCC\x90\x94\x82\xAA\x95s\x90\xB3"},
        {"1, $0", "\x91\xE6\x88\xEA\x88\xF8\x90\x94\x82\xAA\x95\xB6\x8E\x9A\x97\xF1"},
        {"\"http://127.0.0.1/\", %0", "\x91\xE6\x93\xF1\x88\xF8\x90\x94\x82\xCC\x95\xB6\x8E\x9A"},
    };
    // Each malformed argument list gives exactly one error box, whose text contains the expected
    // Shift_JIS message.
    for (const Case &c : cases) {
        s_errors.clear();
        run(cmd_fileDownload, c.args);
        ASSERT_EQ(s_errors.size(), 1u) << c.args;
        EXPECT_NE(s_errors[0].find(c.message), std::string::npos) << c.args;
    }
}

TEST_F(ExternalTest, ShellExecutePassesEveryArgumentAsData)
{
    recorder("xdg-open", root / "opened.txt");
    onlyTestPrograms();
    // The address holds a blank, a semicolon, command substitutions and both kinds of quote. It
    // must reach the opener as one unchanged argument.
    const std::string address = "https://example.com/a b;$(touch pwned)`id`'\"";
    // The script language has no quote escape inside a string: the address comes in a variable.
    g_vars.strings[1] = address;
    run(cmd_shellExecute, "$1, \"ignored; $(touch pwned)\", %0");
    // A result above 32 means the program was started.
    EXPECT_GT(g_vars.integers[0], 32);
    // Exactly one recorded line equal to the address proves no shell split or ran it, and the
    // missing pwned file confirms nothing was executed.
    EXPECT_EQ(awaitFile(root / "opened.txt"), address + "\n") << "one argument, as given";
    EXPECT_FALSE(fs::exists(root / "game/pwned"));

    // A program is started itself, its parameters split at blanks outside double quotes.
    fs::create_directories(root / "game/tools");
    recorder("tool", root / "tool.txt");
    // The program sits in a subfolder and its name has a blank; the command names it with '\' as
    // the separator.
    fs::rename(root / "bin/tool", root / "game/tools/run me.sh");
    g_vars.strings[1] = "one \"two words\" three;$(touch pwned) \\\"q\\\"";
    run(cmd_shellExecute, "\"tools\\run me.sh\", $1, %0");
    EXPECT_GT(g_vars.integers[0], 32);
    // Splitting only at blanks outside double quotes: one, "two words" becomes two words,
    // three;$(touch and pwned) stay as text, and \"q\" becomes "q".
    EXPECT_EQ(awaitFile(root / "tool.txt"), "one\ntwo words\nthree;$(touch\npwned)\n\"q\"\n");
    EXPECT_FALSE(fs::exists(root / "game/pwned"));

    run(cmd_shellExecute, "\"no such file.txt\", \"\", %0");
    // A file that does not exist gives 2.
    EXPECT_EQ(g_vars.integers[0], 2);
    fs::remove(root / "bin/xdg-open");
    std::ofstream(root / "game/readme.txt") << "text";
    run(cmd_shellExecute, "\"readme.txt\", \"\", %0");
    // With xdg-open removed and PATH holding only the test's programs, opening a document gives
    // 31. It is still no error box.
    EXPECT_EQ(g_vars.integers[0], 31) << "nothing opens documents without an opener";
    EXPECT_TRUE(s_errors.empty());

    struct Case {
        const char *args;
        const char *message;
    } cases[] = {
        {"\"a\", \"b\"", "\x88\xF8\x90\x94\x82\xCC\x90\x94\x82\xAA\x95s\x90\xB3"},
        {"1, \"b\", %0", "\x91\xE6\x88\xEA\x88\xF8\x90\x94\x82\xAA\x95\xB6\x8E\x9A\x97\xF1"},
        {"\"a\", 2, %0", "\x91\xE6\x93\xF1\x88\xF8\x90\x94\x82\xAA\x95\xB6\x8E\x9A\x97\xF1"},
        {"\"a\", \"b\", $0", "\x91\xE6\x8EO\x88\xF8\x90\x94\x82\xCC\x90\x94\x92l"},
    };
    for (const Case &c : cases) {
        s_errors.clear();
        run(cmd_shellExecute, c.args);
        ASSERT_EQ(s_errors.size(), 1u) << c.args;
        EXPECT_NE(s_errors[0].find(c.message), std::string::npos) << c.args;
    }
}

TEST_F(ExternalTest, PlayerStartsWithItsParametersAndIsEnded)
{
    // With no player started, release gives 1 and the liveness check gives 0.
    run(cmd_releaseUnity, "%0");
    EXPECT_EQ(g_vars.integers[0], 1) << "no player running";
    run(cmd_liveUnity, "%0");
    EXPECT_EQ(g_vars.integers[0], 0);

    recorder("player", root / "player.txt", 7);
    fs::rename(root / "bin/player", root / "game/player");
    // The command starts the player but returns 0 with one "Unity HANDLE" error box. The recorded
    // arguments show three size and parent pairs, each with 0, put before the extra parameters.
    // The extras are split at blanks with single quotes kept as text: 'two and words'.
    run(cmd_executeUnity, "\"player\", \"-extra 'two words'\", %0");
    EXPECT_EQ(g_vars.integers[0], 0) << "its window cannot be embedded here";
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], "Unity HANDLE");
    EXPECT_EQ(awaitFile(root / "player.txt"),
              "-screen-width\n0\n-screen-height\n0\n-parentHWND\n0\n-extra\n'two\nwords'\n");
    run(cmd_releaseUnity, "%0");
    // Release waits for the player and returns its exit code, 7 from the recorder.
    EXPECT_EQ(g_vars.integers[0], 7) << "the player's exit code";
    run(cmd_liveUnity, "%0");
    EXPECT_EQ(g_vars.integers[0], 0);

    // The script ignores TERM, and sleep inherits that, so a plain terminate signal does not end
    // it.
    writeProgram(root / "game/stubborn", "#!/bin/sh\ntrap '' TERM\nexec sleep 30\n");
    run(cmd_executeUnity, "\"stubborn\", \"\", %0");
    run(cmd_liveUnity, "%0");
    EXPECT_EQ(g_vars.integers[0], 1);
    run(cmd_releaseUnity, "%0");
    // Release still ends the process after its grace time and then reports 0.
    EXPECT_EQ(g_vars.integers[0], 0) << "ended after its grace time, with exit code 0";
    run(cmd_liveUnity, "%0");
    EXPECT_EQ(g_vars.integers[0], 0);
}

TEST_F(ExternalTest, CommandLineWin64ClipboardAndNetwork)
{
    // The arguments are given in UTF-8 and come back in Shift_JIS; indices below 0 or past the
    // last argument give "".
    g_launch.args = {"tsuzuri", "--headless", "\xE8\xA1\xA8"}; // 表 in UTF-8
    struct Case {
        const char *index;
        std::string text;
    } cases[] = {{"0", "tsuzuri"}, {"2", "\x95\x5C"}, {"-1", ""}, {"3", ""}, {"99999", ""}};
    for (const Case &c : cases) {
        g_vars.strings[0] = "previous";
        run(cmd_getArg, std::string(c.index) + ", $0");
        EXPECT_EQ(g_vars.strings[0], c.text) << c.index;
    }
    g_launch.args.clear();

    // Preset to 5 so the test sees that the command writes 0.
    g_vars.integers[0] = 5;
    run(cmd_getWin64, "%0");
    EXPECT_EQ(g_vars.integers[0], 0);

    run(cmd_setClipboard, "\"\x95\x5C and more\"");
    std::string clip;
    ASSERT_TRUE(g_platform.clipboardGetText(clip));
    // The Shift_JIS text reaches the clipboard as UTF-8.
    EXPECT_EQ(clip, "\xE8\xA1\xA8 and more");

    g_vars.integers[0] = -1;
    run(cmd_isNetworkAlive, "%0");
    EXPECT_TRUE(g_vars.integers[0] == 0 || g_vars.integers[0] == 1);
    // The command reports 1 or 0, matching the platform's own check.
    EXPECT_EQ(g_vars.integers[0], platformNetworkAlive() ? 1 : 0);
    s_errors.clear();
    // Given a string variable instead of an integer one, the command shows one error box.
    run(cmd_isNetworkAlive, "$0");
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_NE(s_errors[0].find("\x91\xE6\x88\xEA\x88\xF8\x90\x94\x82\xCC\x90\x94\x92l"),
              std::string::npos);
}

} // namespace
