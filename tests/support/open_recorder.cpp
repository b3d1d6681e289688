/*
 * Lets the test program itself be the application that opens a file type, and records how it was
 * started. RecorderFileType registers a command that runs this program with a marker, a record
 * folder and the opened file. The new process finds the marker while its static objects are built,
 * writes the file's name and its current directory to the folder, and exits before main. Meanwhile
 * the test reads the folder or waits until enough records are there.
 */
#include "open_recorder.h"
#include "wine_support.h"

#include <cstdio>

namespace {

constexpr char RecordMarker[] = "--treelace-record";
constexpr char ReadyPrefix[] = "open-";
constexpr char PendingPrefix[] = "part-";

// Command-line words: spaces separate, double quotes group, no escapes.
std::vector<std::string> Words(const char* line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (const char* c = line; *c; ++c) {
        // Quotes are dropped but begin a word, so "" gives an empty word, and a.exe "C:\x y" ""
        // gives three words.
        if (*c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (*c == ' ' && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += *c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// The records are UTF-8, so that names in any script come through whole.
std::string Utf8(const WCHAR* wide)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // The size includes the terminator, as the length passed is -1: "ab" takes 3 bytes and is cut
    // to 2 below. A failed conversion gets 1 byte and ends up empty.
    std::string text(bytes > 0 ? size_t(bytes) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], bytes, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

// Written under a temporary name and renamed, so a reader never sees half a record.
void WriteRecord(const std::string& folder, const std::string& argument)
{
    WCHAR wideDirectory[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, wideDirectory);
    std::string directory = Utf8(wideDirectory);
    // The process id keeps the records of programs started at the same time apart.
    std::string name = std::to_string(GetCurrentProcessId()) + ".txt";
    std::string pending = folder + "\\" + PendingPrefix + name;
    WriteFile(pending, argument + "\n" + directory + "\n");
    // Readers search for the ready prefix, so the record appears to them with this rename.
    MoveFileA(pending.c_str(), (folder + "\\" + ReadyPrefix + name).c_str());
}

// Its constructor runs during static initialisation, so a process started as recorder never
// reaches the tests. In an ordinary run the marker is missing and it does nothing.
struct RecorderMode {
    RecorderMode()
    {
        // No argument list is at hand before main, so the words come from the process's command
        // line; the wide one keeps names in any script.
        std::vector<std::string> words = Words(Utf8(GetCommandLineW()).c_str());
        if (words.size() < 3 || words[1] != RecordMarker)
            return;
        // Word 0 is the program, 1 the marker, 2 the folder and 3 the opened file; without the
        // last, the record's first line is empty.
        WriteRecord(words[2], words.size() > 3 ? words[3] : std::string());
        ExitProcess(0);
    }
};

RecorderMode TheRecorderMode;

bool SetDefaultValue(const std::string& path, const std::string& value)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
        return false;
    // The size of a REG_SZ value counts the terminating zero.
    LONG status = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 DWORD(value.size() + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

std::string ReadText(const std::string& path)
{
    std::string text;
    // A file that cannot be opened gives an empty text, which ReadOpenRecords then drops for lack
    // of line ends.
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[1024];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

} // namespace

RecorderFileType::RecorderFileType(const std::string& recordFolder)
{
    char program[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    // The quotes keep paths with spaces in one word, and the shell puts the opened file's path in
    // place of %1.
    std::string command = "\"" + std::string(program) + "\" " + RecordMarker + " \"" + recordFolder + "\" \"%1\"";
    // The extension's default value names the class, and the class holds the open command; both
    // must be written for the type to count as registered.
    registered = SetDefaultValue(Extension, ClassName) &&
                 SetDefaultValue(std::string(ClassName) + "\\shell\\open\\command", command);
}

RecorderFileType::~RecorderFileType()
{
    DeleteRegistryTree(HKEY_CLASSES_ROOT, Extension);
    DeleteRegistryTree(HKEY_CLASSES_ROOT, ClassName);
}

std::vector<OpenRecord> ReadOpenRecords(const std::string& folder)
{
    std::vector<OpenRecord> records;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\" + ReadyPrefix + "*").c_str(), &found);
    // No matching file ends up here too, so an empty folder gives no records.
    if (search == INVALID_HANDLE_VALUE)
        return records;
    do {
        std::string text = ReadText(folder + "\\" + found.cFileName);
        size_t end = text.find('\n');
        // For "a.txt", a line end, "C:\d" and a line end, `end` is 5 and `second` 10, so the
        // directory is the 10 - 5 - 1 = 4 characters from 6 on. A text without both line ends is
        // skipped.
        size_t second = end == std::string::npos ? end : text.find('\n', end + 1);
        if (second != std::string::npos)
            records.push_back({ text.substr(0, end), text.substr(end + 1, second - end - 1) });
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return records;
}

bool WaitForOpenRecords(const std::string& folder, size_t count, DWORD timeoutMs)
{
    // More records than asked for also end the wait; a caller that wants an exact number must
    // count them itself.
    return WaitFor([&] { return ReadOpenRecords(folder).size() >= count; }, timeoutMs, 50);
}
