#include "system/ParentConsole.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_WIN
#include <cstdlib>
#include <cstring>
#include <windows.h>
#endif

namespace memvela {

namespace {
bool writeUtf8(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()) &&
           std::fflush(stream) == 0;
}
} // namespace

#ifdef Q_OS_WIN

namespace {
UINT g_previousCodePage = 0;
// The console borrowed for stdout and stderr, opened for reading too: the console calls that tell a
// console from a file, and its width, refuse a handle that may only write (as the C library's is).
HANDLE g_console[2] = {nullptr, nullptr};

void restoreCodePage()
{
    // The console goes on serving the prompt after we end.
    SetConsoleOutputCP(g_previousCodePage);
}

bool redirected(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The console `stream` writes to, or null for a file, a pipe or no console at all.
HANDLE consoleOf(std::FILE* stream)
{
    const bool out = stream == stdout;
    if (!out && stream != stderr)
        return nullptr;
    if (HANDLE borrowed = g_console[out ? 0 : 1])
        return borrowed;
    // A console handed down as it is (not a file or pipe someone redirected to).
    const HANDLE handle = GetStdHandle(out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle
                                                                                                : nullptr;
}
} // namespace

void AttachParentConsole()
{
    const bool outReady = redirected(STD_OUTPUT_HANDLE);
    const bool errReady = redirected(STD_ERROR_HANDLE);
    if (outReady && errReady)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (!outReady && std::freopen("CONOUT$", "w", stdout)) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        if (console != INVALID_HANDLE_VALUE)
            g_console[0] = console;
    }
    if (!errReady && std::freopen("CONOUT$", "w", stderr)) {
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        if (console != INVALID_HANDLE_VALUE)
            g_console[1] = console;
    }
    // What is printed as bytes is UTF-8; the console's own code page would show the Chinese garbled.
    g_previousCodePage = GetConsoleOutputCP();
    if (g_previousCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(restoreCodePage);
}

bool WriteConsoleText(std::FILE* stream, const QString& text)
{
    const HANDLE console = consoleOf(stream);
    if (!console)
        return writeUtf8(stream, text);
    // Whatever the C library holds goes first, to keep the order.
    std::fflush(stream);
    const auto* data = reinterpret_cast<const wchar_t*>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        // The console takes a limited amount per call; a piece never ends between the halves of a pair.
        DWORD piece = DWORD(std::min<qsizetype>(left, 8192));
        if (piece < left && QChar::isHighSurrogate(data[piece - 1]))
            --piece;
        DWORD written = 0;
        if (!WriteConsoleW(console, data, piece, &written, nullptr) || written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

namespace {
class ConsoleWriter : public QIODevice {
public:
    explicit ConsoleWriter(std::FILE* stream) : m_stream(stream) { open(WriteOnly | Unbuffered); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // The stream's UTF-8 may end inside a character; the decoder keeps that part for the next.
        if (WriteConsoleText(m_stream, m_decoder.decode(QByteArrayView(data, size))))
            return size;
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }

private:
    std::FILE* m_stream;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};
} // namespace

std::unique_ptr<QIODevice> ConsoleDevice(std::FILE* stream)
{
    if (!consoleOf(stream))
        return nullptr;
    return std::make_unique<ConsoleWriter>(stream);
}

int ConsoleColumns(std::FILE* stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE console = consoleOf(stream);
    if (!console || !GetConsoleScreenBufferInfo(console, &info))
        return 0;
    // The buffer's width, where the console breaks a line, rather than the part of it in view.
    return info.dwSize.X;
}

#else

void AttachParentConsole() {}

bool WriteConsoleText(std::FILE* stream, const QString& text)
{
    return writeUtf8(stream, text);
}

std::unique_ptr<QIODevice> ConsoleDevice(std::FILE*)
{
    return nullptr;
}

int ConsoleColumns(std::FILE*)
{
    return 0;
}

#endif

} // namespace memvela
