// A program for test file types to open: the test program itself, started
// with a marker argument, writes what it was given and its working directory
// into a record folder and ends. Linking this file into a test program gives
// it that second mode.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

// In UTF-8.
struct OpenRecord {
    std::string argument;    // the file the shell passed
    std::string directory;   // the working directory the program started in
};

// HKCR\<extension> -> a class whose shell\open\command runs the recorder;
// removed again when the object goes.
class RecorderFileType {
public:
    static constexpr char Extension[] = ".tltest";
    static constexpr char ClassName[] = "Treelace.TestRecorder";

    explicit RecorderFileType(const std::string& recordFolder);
    ~RecorderFileType();
    RecorderFileType(const RecorderFileType&) = delete;
    RecorderFileType& operator=(const RecorderFileType&) = delete;

    bool Registered() const { return registered; }

private:
    bool registered = false;
};

// The records written so far into `folder`, in no particular order.
std::vector<OpenRecord> ReadOpenRecords(const std::string& folder);
// Waits until `count` records are there; false on timeout.
bool WaitForOpenRecords(const std::string& folder, size_t count, DWORD timeoutMs);
