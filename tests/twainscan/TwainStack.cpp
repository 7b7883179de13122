/*
 * Gives the twainscan tests their surroundings: it runs the built program, tells whether the twain
 * folder holds the same files as the build, changes that folder for one test, and reads back a
 * scanned page or the size the program printed. The functions share no state; only a
 * TwainFolderChanges object remembers something, namely what its destructor has to undo.
 */
#include "TwainStack.h"

#include <windows.h>

#include <stdio.h>

#include "BmpRows.h"
#include "QuillornFolder.h"
#include "ScenarioFolder.h"
#include "SimProtocol.h"

namespace twain_testing {

std::string BuildPath(const std::string& relative) {
    return testing_support::ProgramFolder() + "..\\" + relative;
}

std::string TwainscanBuild() { return testing_support::ProgramFolder() + "twainscan.exe"; }

testing_support::ProgramOutput Twainscan(const std::string& arguments,
                                         const char* working_directory) {
    return testing_support::RunTextProgram(TwainscanBuild(), arguments, working_directory);
}

// A file that reads as empty counts as stale before the comparison, so two empty reads never pass
// as a match.
std::string StaleLayoutFile() {
    const struct {
        const char* laid_out;
        const char* build;
    } files[] = {
        {"sane.ds", "twain\\qortwain.ds"},
        {"IOManager.dll", "bin\\IOManager.dll"},
        {"qorusb2.dll", "transports\\qorusb2.dll"},
        {"qornw2_64.dll", "transports\\qornw2_64.dll"},
    };
    for (const auto& each : files) {
        const std::string laid_out =
            testing_support::ReadFileBytes(TWAIN_FOLDER + std::string(each.laid_out));
        if (laid_out.empty() || laid_out != testing_support::ReadFileBytes(BuildPath(each.build)))
            return each.laid_out;
    }
    return "";
}

// Deletes before moving back: MoveFileA does not replace an existing file, so a substitute written
// under a moved file's name has to go first.
TwainFolderChanges::~TwainFolderChanges() {
    for (const std::string& name : written) ::DeleteFileA((TWAIN_FOLDER + name).c_str());
    for (const std::string& name : moved)
        ::MoveFileA((TWAIN_FOLDER + name + ".away").c_str(), (TWAIN_FOLDER + name).c_str());
}

void TwainFolderChanges::Write(const std::string& name, const std::string& text) {
    testing_support::WriteFileBytes(TWAIN_FOLDER + name, text);
    written.push_back(name);
}

bool TwainFolderChanges::MoveAway(const std::string& name) {
    const std::string path = TWAIN_FOLDER + name;
    if (!::MoveFileA(path.c_str(), (path + ".away").c_str())) return false;
    // Recorded only after the move worked, so the destructor brings back nothing that never left.
    moved.push_back(name);
    return true;
}

namespace {

unsigned long Field(const std::string& file, size_t at, unsigned size) {
    return sim::GetLittleEndian(reinterpret_cast<const unsigned char*>(file.data()) + at, size);
}

bool GreyPalette(const std::string& file, size_t at) {
    for (unsigned level = 0; level < 256; ++level) {
        for (unsigned part = 0; part < 3; ++part)
            if (static_cast<unsigned char>(file[at + 4 * level + part]) != level) return false;
    }
    return true;
}

}  // namespace

DecodedPage DecodeBmp(const std::string& file) {
    DecodedPage page;
    // 54 bytes are the 14 of the file header and the 40 of the info header; the fields read below
    // end at byte 30.
    if (file.size() < 54 || file.compare(0, 2, "BM") != 0) return page;
    const unsigned long offset = Field(file, 10, 4);
    const unsigned long header_size = Field(file, 14, 4);
    page.width = Field(file, 18, 4);
    page.height = Field(file, 22, 4);
    page.bits = Field(file, 28, 2);
    if (page.bits != 8 && page.bits != 24) return page;
    // Rows are padded to a multiple of 4: 5 pixels of 24 bits take 15 bytes, and (15 + 3) / 4 * 4
    // gives 16.
    const unsigned long stride = (page.width * (page.bits / 8) + 3) / 4 * 4;
    if (offset + static_cast<unsigned long long>(stride) * page.height > file.size()) return page;
    if (page.bits == 8)
        page.grey_palette =
            offset >= 14 + header_size + 1024 && GreyPalette(file, 14 + header_size);
    page.pixels =
        sim_testing::ScannerRowsOf(reinterpret_cast<const unsigned char*>(file.data()) + offset,
                                   page.width, page.height, page.bits);
    // Set last, so a page refused above stays invalid even though its width and height may already
    // be filled in.
    page.valid = true;
    return page;
}

bool ScannedSize(const std::string& output, unsigned* width, unsigned* height) {
    const size_t at = output.find("Scanning ");
    return at != std::string::npos &&
           sscanf(output.c_str() + at, "Scanning %u x %u pixels", width, height) == 2;
}

}  // namespace twain_testing
