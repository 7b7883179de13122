#include "ScenarioFolder.h"

#include <windows.h>

#include <stdexcept>

namespace testing_support {

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

std::string FakeModuleBuild(const std::string& module_name, FakeVariant variant) {
    // bin\ and fakes\ lie side by side in the build folder.
    const std::string fakes = ProgramFolder() + "..\\fakes\\";
    switch (variant) {
    case FakeVariant::WithoutFactory:
        return fakes + "FAKE_WITHOUT_FACTORY\\fake_without_factory.dll";
    case FakeVariant::NullFactory: return fakes + "FAKE_NULL_FACTORY\\fake_null_factory.dll";
    case FakeVariant::SlotProbe: return fakes + "SLOT_PROBE\\slot_probe.dll";
    case FakeVariant::Normal: break;
    }
    return fakes + "normal\\" + module_name;
}

namespace {

std::string FullPath(const std::string& path) {
    char full[MAX_PATH] = {};
    ::GetFullPathNameA(path.c_str(), MAX_PATH, full, NULL);
    return full;
}

void CreateFolder(const std::string& folder) {
    if (!::CreateDirectoryA(folder.c_str(), NULL))
        throw std::runtime_error("cannot create folder " + folder);
}

// A file whose path is longer than MAX_PATH can be copied into a padded
// folder, but only the wide call with the "\\\\?\\" prefix removes it.
void RemoveFile(const std::string& file) {
    const std::string long_path = "\\\\?\\" + file;
    std::wstring wide(long_path.size(), L'\0');
    wide.resize(::MultiByteToWideChar(CP_ACP, 0, long_path.data(),
                                      static_cast<int>(long_path.size()), &wide[0],
                                      static_cast<int>(wide.size())));
    ::DeleteFileW(wide.c_str());
}

}  // namespace

std::vector<std::string> PaddedFolders(const std::string& base, size_t min_length) {
    // A nested level adds a backslash and a name of NESTED_NAME characters;
    // what is left over after the last whole level lengthens base's own name,
    // so that every missing count comes out exactly.
    const size_t NESTED_NAME = 100;
    const size_t missing = min_length > base.size() + 1 ? min_length - base.size() - 1 : 0;
    std::vector<std::string> folders = {base + std::string(missing % (NESTED_NAME + 1), 'd')};
    for (size_t level = 0; level < missing / (NESTED_NAME + 1); ++level)
        folders.push_back(folders.back() + "\\" + std::string(NESTED_NAME, 'd'));
    return folders;
}

ScenarioFolder::ScenarioFolder(const std::string& library_name, size_t min_length)
    : library_name(library_name) {
    static unsigned counter = 0;
    const std::string root = FullPath(ProgramFolder() + "..\\scenarios\\");
    ::CreateDirectoryA(root.c_str(), NULL);
    // Process ids come round again, and a run that crashed leaves its
    // folders behind: a name already taken is passed over.
    std::vector<std::string> folders;
    do {
        folders = PaddedFolders(
            root + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter),
            min_length);
    } while (!::CreateDirectoryA(folders.front().c_str(), NULL) &&
             ::GetLastError() == ERROR_ALREADY_EXISTS);
    if (::GetFileAttributesA(folders.front().c_str()) == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error("cannot create folder " + folders.front());
    created_folders.push_back(folders.front());
    for (size_t level = 1; level < folders.size(); ++level) {
        CreateFolder(folders[level]);
        created_folders.push_back(folders[level]);
    }
    path = folders.back() + "\\";
    AddFile(ProgramFolder() + "IOManager.dll", library_name);
}

ScenarioFolder::~ScenarioFolder() {
    for (const std::string& file : files) RemoveFile(file);
    for (auto folder = created_folders.rbegin(); folder != created_folders.rend(); ++folder)
        ::RemoveDirectoryA(folder->c_str());
}

void ScenarioFolder::AddModule(const std::string& file_name, FakeVariant variant) {
    AddFile(FakeModuleBuild(file_name, variant), file_name);
}

void ScenarioFolder::AddFile(const std::string& source_path, const std::string& file_name) {
    const std::string target = path + file_name;
    if (!::CopyFileA(source_path.c_str(), target.c_str(), FALSE))
        throw std::runtime_error("cannot copy " + source_path + " to " + target);
    files.push_back(target);
}

std::string ScenarioFolder::TrackFile(const std::string& file_name) {
    files.push_back(path + file_name);
    return files.back();
}

}  // namespace testing_support
