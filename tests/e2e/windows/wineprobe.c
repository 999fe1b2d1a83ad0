/* wineprobe: reads for the Wine check what only the Windows side can see, and stands in for a browser.
 *   wineprobe window TITLE   the window with that caption, top-level or a child: its parent, its place
 *                            among the visible top-level windows (0 = topmost) and those windows
 *                            from the top, its extended style and where its inner area starts
 *   wineprobe find TITLE     what FindWindowW(NULL, TITLE) returns: class, visibility, rectangle
 *   wineprobe texts TITLE    the texts of every control in the visible windows with that caption
 *   wineprobe tips           the text of every tooltip window (the tray's tips and balloons among them)
 *   wineprobe tip TEXT SECONDS   waits for a visible tooltip whose text, as printed, holds TEXT (a balloon
 *                            shows for a few seconds only, less than a probe per poll would take)
 *   wineprobe tray           the tray's window and its rectangle
 *   wineprobe desktop        stands in for the shell's desktop window, which Wine has not: a window
 *                            "Program Manager" under every other one, until ended; it shows only while
 *                            it holds a window, so that it covers nothing on the X server before
 *   wineprobe browser LOG URL...   appends the URL to LOG (UTF-8), as a browser registered for http
 * A first argument @NAME looks into the Wine virtual desktop NAME instead of the default one.
 * Lines are UTF-8 "key=value" pairs separated by tabs. Built with MinGW by scripts/test-windows. */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

static void put(const wchar_t* text)
{
    char buffer[16384];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    if (n > 0)
        fputs(buffer, stdout);
}

/* Newlines and tabs in a text would break the line format. */
static void escape(const wchar_t* text, wchar_t* out, size_t size)
{
    size_t n = 0;
    for (; *text && n + 3 < size; ++text) {
        const wchar_t* sequence = *text == L'\n' ? L"\\n" : *text == L'\r' ? L"\\r" : *text == L'\t' ? L"\\t" : NULL;
        if (sequence) {
            out[n++] = sequence[0];
            out[n++] = sequence[1];
        } else {
            out[n++] = *text;
        }
    }
    out[n] = 0;
}

static void put_text(const wchar_t* text)
{
    wchar_t escaped[4096];
    escape(text, escaped, 4096);
    put(escaped);
}

static void describe(HWND w)
{
    wchar_t text[512] = L"", cls[256] = L"";
    RECT r = {0, 0, 0, 0};
    POINT client = {0, 0};
    GetWindowTextW(w, text, 512);
    GetClassNameW(w, cls, 256);
    GetWindowRect(w, &r);
    ClientToScreen(w, &client);
    printf("hwnd=%p\tvisible=%d\trect=%ld,%ld,%ld,%ld\tclient=%ld,%ld\tclass=", (void*)w,
           IsWindowVisible(w) ? 1 : 0, r.left, r.top, r.right, r.bottom, client.x, client.y);
    put_text(cls);
    printf("\ttitle=");
    put_text(text);
}

struct search {
    const wchar_t* title;
    HWND found;
};

static BOOL CALLBACK match_child(HWND w, LPARAM p)
{
    struct search* s = (struct search*)p;
    wchar_t text[512] = L"";
    GetWindowTextW(w, text, 512);
    if (wcscmp(text, s->title) == 0) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

static BOOL CALLBACK match_top(HWND w, LPARAM p)
{
    struct search* s = (struct search*)p;
    match_child(w, p);
    if (!s->found)
        EnumChildWindows(w, match_child, p);
    return s->found == NULL;
}

static int window(const wchar_t* title)
{
    struct search s = {title, NULL};
    EnumWindows(match_top, (LPARAM)&s);
    if (!s.found) {
        printf("found=0\n");
        return 1;
    }
    HWND parent = GetAncestor(s.found, GA_PARENT);
    const int child = parent != GetDesktopWindow();
    /* The place in the Z order among visible top-level windows, counted from the top; a child takes
     * its top-level ancestor's. */
    HWND top = GetAncestor(s.found, GA_ROOT);
    int place = -1, visible = 0;
    wchar_t order[2048] = L"";
    for (HWND w = GetTopWindow(NULL); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (!IsWindowVisible(w))
            continue;
        if (w == top)
            place = visible;
        ++visible;
        wchar_t text[128] = L"", cls[64] = L"";
        GetWindowTextW(w, text, 128);
        GetClassNameW(w, cls, 64);
        if (wcslen(order) + wcslen(text) + wcslen(cls) + 4 < 2048) {
            wcscat(order, *order ? L" | " : L"");
            wcscat(order, cls);
            wcscat(order, L":");
            wcscat(order, text);
        }
    }
    const LONG_PTR ex = GetWindowLongPtrW(s.found, GWL_EXSTYLE);
    printf("found=1\tchild=%d\tplace=%d\tvisible_top=%d\ttopmost=%d\torder=", child, place, visible,
           (ex & WS_EX_TOPMOST) ? 1 : 0);
    put_text(order);
    printf("\t");
    describe(s.found);
    printf("\nparent:\t");
    describe(parent);
    printf("\n");
    return 0;
}

static int find(const wchar_t* title)
{
    HWND w = FindWindowW(NULL, title);
    if (!w) {
        printf("found=0\n");
        return 1;
    }
    printf("found=1\tdesktop=%d\t", w == GetDesktopWindow() ? 1 : 0);
    describe(w);
    printf("\n");
    return 0;
}

static BOOL CALLBACK control_text(HWND w, LPARAM p)
{
    (void)p;
    wchar_t text[2048] = L"", cls[64] = L"";
    GetClassNameW(w, cls, 64);
    GetWindowTextW(w, text, 2048);
    if (!*text || !IsWindowVisible(w))
        return TRUE;
    printf("control\tclass=");
    put_text(cls);
    printf("\ttext=");
    put_text(text);
    printf("\n");
    return TRUE;
}

static BOOL CALLBACK texts_of(HWND w, LPARAM p)
{
    wchar_t text[512] = L"";
    GetWindowTextW(w, text, 512);
    /* Some captions end in a blank (the installer's). */
    for (size_t n = wcslen(text); n > 0 && text[n - 1] == L' '; --n)
        text[n - 1] = 0;
    if (IsWindowVisible(w) && wcscmp(text, (const wchar_t*)p) == 0)
        EnumChildWindows(w, control_text, 0);
    return TRUE;
}

struct wanted {
    const wchar_t* text;
    int found;
};

static BOOL CALLBACK tip(HWND w, LPARAM p)
{
    struct wanted* wanted = (struct wanted*)p;
    wchar_t cls[64] = L"";
    GetClassNameW(w, cls, 64);
    if (_wcsicmp(cls, L"tooltips_class32") != 0 || (wanted && !IsWindowVisible(w)))
        return TRUE;
    /* A tooltip answers WM_GETTEXT with the text it shows; the message crosses processes. */
    wchar_t text[1024] = L"";
    DWORD_PTR got = 0;
    SendMessageTimeoutW(w, WM_GETTEXT, 1024, (LPARAM)text, SMTO_ABORTIFHUNG, 500, &got);
    wchar_t escaped[4096];
    escape(text, escaped, 4096);
    if (wanted && !wcsstr(escaped, wanted->text))
        return TRUE;
    if (wanted)
        wanted->found = 1;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    printf("tip\tvisible=%d\tpid=%lu\ttext=", IsWindowVisible(w) ? 1 : 0, pid);
    put(escaped);
    printf("\n");
    return TRUE;
}

static int wait_tip(const wchar_t* text, int seconds)
{
    struct wanted wanted = {text, 0};
    for (DWORD end = GetTickCount() + 1000u * (DWORD)seconds; !wanted.found && GetTickCount() < end; Sleep(100))
        EnumWindows(tip, (LPARAM)&wanted);
    if (!wanted.found)
        EnumWindows(tip, 0);
    return !wanted.found;
}

static int tray(void)
{
    HWND w = FindWindowW(L"Shell_TrayWnd", NULL);
    if (!w) {
        printf("found=0\n");
        return 1;
    }
    printf("found=1\t");
    describe(w);
    printf("\n");
    return 0;
}

static LRESULT CALLBACK desktop_proc(HWND w, UINT message, WPARAM wp, LPARAM lp)
{
    /* Like the shell's: never above another window. */
    if (message == WM_WINDOWPOSCHANGING)
        ((WINDOWPOS*)lp)->hwndInsertAfter = HWND_BOTTOM;
    if (message == WM_TIMER) {
        const BOOL holds = GetWindow(w, GW_CHILD) != NULL;
        /* Nor under a window put at the bottom after it (Wine's own tray window is). */
        if (IsWindowVisible(w) && GetWindow(w, GW_HWNDLAST) != w)
            SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (holds && !IsWindowVisible(w))
            SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        else if (!holds && IsWindowVisible(w))
            ShowWindow(w, SW_HIDE);
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_DESKTOP));
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcW(w, message, wp, lp);
}

static int desktop(void)
{
    WNDCLASSW c = {0};
    c.lpfnWndProc = desktop_proc;
    c.hInstance = GetModuleHandleW(NULL);
    c.lpszClassName = L"Progman";
    c.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    RegisterClassW(&c);
    HWND w = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"Progman", L"Program Manager",
                             WS_POPUP | WS_CLIPCHILDREN, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                             GetSystemMetrics(SM_CYSCREEN), NULL, NULL, c.hInstance, NULL);
    if (!w)
        return 1;
    SetTimer(w, 1, 100, NULL);
    printf("ready\n");
    fflush(stdout);
    MSG m;
    while (GetMessageW(&m, NULL, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}

static int browser(int argc, wchar_t** argv)
{
    FILE* log = _wfopen(argv[2], L"ab");
    if (!log)
        return 1;
    for (int i = 3; i < argc; ++i) {
        char buffer[4096];
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, buffer, sizeof buffer, NULL, NULL);
        if (n > 0)
            fprintf(log, "%s%s", i > 3 ? " " : "", buffer);
    }
    fputs("\n", log);
    fclose(log);
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 2 && argv[1][0] == L'@') {
        /* Windows are seen only from their own desktop; a thread joins one before it has a window. */
        HDESK desk = OpenDesktopW(argv[1] + 1, 0, FALSE, GENERIC_ALL);
        if (!desk || !SetThreadDesktop(desk)) {
            printf("desktop=0\n");
            return 1;
        }
        --argc;
        ++argv;
    }
    if (argc >= 3 && wcscmp(argv[1], L"window") == 0)
        return window(argv[2]);
    if (argc >= 3 && wcscmp(argv[1], L"find") == 0)
        return find(argv[2]);
    if (argc >= 3 && wcscmp(argv[1], L"texts") == 0)
        return !EnumWindows(texts_of, (LPARAM)argv[2]);
    if (argc >= 2 && wcscmp(argv[1], L"tips") == 0)
        return !EnumWindows(tip, 0);
    if (argc >= 4 && wcscmp(argv[1], L"tip") == 0)
        return wait_tip(argv[2], _wtoi(argv[3]));
    if (argc >= 2 && wcscmp(argv[1], L"tray") == 0)
        return tray();
    if (argc >= 2 && wcscmp(argv[1], L"desktop") == 0)
        return desktop();
    if (argc >= 4 && wcscmp(argv[1], L"browser") == 0)
        return browser(argc, argv);
    fputs("usage: wineprobe window TITLE | find TITLE | texts TITLE | tips | tip TEXT SECONDS | tray | desktop | browser LOG URL...\n", stderr);
    return 2;
}
