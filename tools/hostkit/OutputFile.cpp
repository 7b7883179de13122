/*
 * Writes a file so that its final name appears only once the content is complete. Create opens a
 * ".part" file beside the target and must succeed before Save, which writes the bytes, closes the
 * file and renames it. After a failure, or when Save is never called, the part file is removed.
 */
#include "OutputFile.h"

namespace hostkit {
namespace {

// The system's message for `code` without its line break.
std::string SystemMessage(DWORD code) {
    char text[1024] = {};
    if (::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code,
                         LANG_USER_DEFAULT, text, sizeof text, NULL) == 0)
        return "error " + std::to_string(code);
    std::string message(text);
    // If the text is nothing but line breaks, npos + 1 is 0 and all of it is erased.
    message.erase(message.find_last_not_of("\r\n") + 1);
    return message;
}

// "cannot <what>: <the system's message for the thread's last error>".
std::string Failure(const std::string& what) {
    // Read first, because the calls that build the message may change the last error.
    const DWORD code = ::GetLastError();
    return "cannot " + what + ": " + SystemMessage(code);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path(path), part_path(path + ".part") {}

OutputFile::~OutputFile() { RemovePart(); }

bool OutputFile::Create(std::string* error) {
    part = ::CreateFileA(part_path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
    if (part == INVALID_HANDLE_VALUE) {
        *error = Failure("create " + path);
        return false;
    }
    return true;
}

bool OutputFile::Save(const std::vector<unsigned char>& bytes, std::string* error) {
    // Stops at the first step that fails. Closing comes before renaming because the handle was
    // opened without sharing, which would block the rename.
    if (WriteWhole(bytes, error) && ClosePart(error) && Rename(error)) return true;
    RemovePart();
    return false;
}

bool OutputFile::WriteWhole(const std::vector<unsigned char>& bytes, std::string* error) {
    DWORD written = 0;
    if (!::WriteFile(part, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL)) {
        *error = Failure("write " + path);
        return false;
    }
    // WriteFile can report success with fewer bytes than asked for.
    if (written != bytes.size()) {
        *error = "cannot write " + path + ": only " + std::to_string(written) + " of " +
                 std::to_string(bytes.size()) + " bytes written";
        return false;
    }
    return true;
}

bool OutputFile::ClosePart(std::string* error) {
    const bool closed = ::CloseHandle(part) != FALSE;
    if (!closed) *error = Failure("write " + path);
    // Cleared even when closing failed, so RemovePart does not close the handle again.
    part = INVALID_HANDLE_VALUE;
    return closed;
}

bool OutputFile::Rename(std::string* error) {
    if (!::MoveFileExA(part_path.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *error = Failure("rename " + part_path + " to " + path);
        return false;
    }
    part_path.clear();  // nothing left to remove
    return true;
}

// Closes before deleting, as the open handle shares no delete access. Both fields are cleared, so
// a second call, such as the destructor's after a failed Save, does nothing.
void OutputFile::RemovePart() {
    if (part != INVALID_HANDLE_VALUE) ::CloseHandle(part);
    part = INVALID_HANDLE_VALUE;
    if (!part_path.empty()) ::DeleteFileA(part_path.c_str());
    part_path.clear();
}

}  // namespace hostkit
