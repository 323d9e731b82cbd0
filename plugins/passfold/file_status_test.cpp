// The password file's layer on Windows with names the ANSI code page
// cannot write: a name from the configuration in UTF-8 reaches the file,
// and one in the ANSI code page still does.
#include "plugins/passfold/file_status.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/wide_text.h"

namespace {

// A folder under the temporary one, named wide_name, holding the file p
// with contents; returns the wide path of the file, or "" when it could
// not be made.
std::wstring make_file(const wchar_t *wide_name, const char *contents)
{
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return L"";
    std::wstring path = std::wstring(folder) + wide_name;
    CreateDirectoryW(path.c_str(), nullptr);
    path += L"\\p";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return L"";
    DWORD written = 0;
    WriteFile(file, contents, static_cast<DWORD>(strlen(contents)), &written, nullptr);
    CloseHandle(file);
    return path;
}

std::string in_code_page(UINT code_page, const std::wstring &wide)
{
    char text[4 * MAX_PATH];
    int converted = WideCharToMultiByte(code_page, 0, wide.c_str(), -1, text, sizeof text, nullptr, nullptr);
    return converted > 0 ? std::string(text) : std::string();
}

TEST(FileStatus, NamesInUtf8AndInTheAnsiCodePage)
{
    struct Case {
        const char *label;
        const wchar_t *folder;
        UINT code_page;
    } cases[] = {
        {"UTF-8, a script the ANSI code page lacks", L"dir \u65e5\u672c", CP_UTF8},
        {"the ANSI code page (not UTF-8)", L"dir \u00e9t\u00e9", CP_ACP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::wstring wide = make_file(c.folder, "alice:a76ObQAYnKWZs\n");
        ASSERT_FALSE(wide.empty());
        std::string name = in_code_page(c.code_page, wide);
        ASSERT_FALSE(name.empty());
        if (c.code_page == CP_ACP && GetACP() == CP_UTF8)
            continue;  // the ANSI code page is UTF-8 itself
        FileStatus status;
        ASSERT_EQ(file_status(name.c_str(), &status), 0);
        EXPECT_EQ(status.size, 20u);
        OpenedFile opened;
        uint64_t size = 0;
        ASSERT_EQ(file_open_regular(name.c_str(), &opened, &size), file_opened);
        EXPECT_EQ(size, 20u);
        char buffer[32];
        EXPECT_EQ(file_read(opened, buffer, sizeof buffer), 20);
        file_close(opened);
        DeleteFileW(wide.c_str());
        RemoveDirectoryW(wide.substr(0, wide.size() - 2).c_str());
    }
}

TEST(FileStatus, NameLongerThanAWidePathIsRefused)
{
    std::string name(wide_path_size + 1, 'a');
    FileStatus status;
    EXPECT_EQ(file_status(name.c_str(), &status), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

}  // namespace
