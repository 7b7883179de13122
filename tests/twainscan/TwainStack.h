#ifndef TESTS_TWAIN_TWAINSTACK_H
#define TESTS_TWAIN_TWAINSTACK_H

#include <string>
#include <vector>

#include "ProgramRun.h"

namespace twain_testing {

typedef std::vector<unsigned char> Bytes;

// The folder Wine's DSM loads its sources from, where scripts/setup.sh lays
// our source out as sane.ds with IOManager.dll and the transport modules.
const char TWAIN_FOLDER[] = "C:\\windows\\twain_64\\";
const char SOURCE_NAME[] = "Quillorn SIM-1";

// The builds under test, beside the test program's bin\ folder.
std::string BuildPath(const std::string& relative);
std::string TwainscanBuild();

// Runs twainscan.exe with `arguments`, its lines ending with LF alone.
testing_support::ProgramOutput Twainscan(const std::string& arguments,
                                         const char* working_directory = nullptr);

// What the twain folder holds differs from the build: the name of the
// first file that does, or empty when the layout is the build's.
std::string StaleLayoutFile();

// Files put into the twain folder for one test, removed again on
// destruction; a file moved away comes back.
class TwainFolderChanges {
public:
    TwainFolderChanges() = default;
    ~TwainFolderChanges();
    TwainFolderChanges(const TwainFolderChanges&) = delete;
    TwainFolderChanges& operator=(const TwainFolderChanges&) = delete;

    void Write(const std::string& name, const std::string& text);
    // False when the file could not be moved.
    bool MoveAway(const std::string& name);

private:
    std::vector<std::string> written;
    std::vector<std::string> moved;
};

// A BMP file of 8 or 24 bits read back: rows from top to bottom without
// padding, colour as red, green, blue.
struct DecodedPage {
    bool valid = false;
    unsigned width = 0;
    unsigned height = 0;
    unsigned bits = 0;
    bool grey_palette = false;  // 8 bits: 256 entries, entry i = (i, i, i)
    Bytes pixels;
};
DecodedPage DecodeBmp(const std::string& file);

// The pixel size twainscan prints ("Scanning W x H pixels"); false when it
// printed none.
bool ScannedSize(const std::string& output, unsigned* width, unsigned* height);

}  // namespace twain_testing

#endif
