#ifndef TOOLS_HOSTKIT_OUTPUTFILE_H
#define TOOLS_HOSTKIT_OUTPUTFILE_H

#include <windows.h>

#include <string>
#include <vector>

namespace hostkit {

// A file that appears under its name only once it has been written whole:
// the bytes go to PATH.part beside it, which then takes the name PATH (an
// earlier file of that name is replaced). A part that is never saved is
// removed, so a failed run leaves PATH as it was.
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the part, which shows early whether PATH's folder takes the
    // file. False with a message in `error`.
    bool Create(std::string* error);
    // Writes `bytes` into the part and gives it the name PATH. False with a
    // message in `error`, the part removed.
    bool Save(const std::vector<unsigned char>& bytes, std::string* error);

private:
    bool WriteWhole(const std::vector<unsigned char>& bytes, std::string* error);
    bool ClosePart(std::string* error);
    bool Rename(std::string* error);
    void RemovePart();

    std::string path;
    std::string part_path;
    HANDLE part = INVALID_HANDLE_VALUE;
};

}  // namespace hostkit

#endif
