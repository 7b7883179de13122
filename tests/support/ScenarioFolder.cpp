#include "ScenarioFolder.h"

#include <windows.h>

#include <algorithm>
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
    case FakeVariant::NullFactory:
        return fakes + "FAKE_NULL_FACTORY\\fake_null_factory.dll";
    case FakeVariant::SlotProbe:
        return fakes + "SLOT_PROBE\\slot_probe.dll";
    case FakeVariant::Normal:
        break;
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

}  // namespace

ScenarioFolder::ScenarioFolder(const std::string& library_name, size_t min_length)
    : library_name(library_name) {
    static unsigned counter = 0;
    const std::string root = FullPath(ProgramFolder() + "..\\scenarios\\");
    ::CreateDirectoryA(root.c_str(), NULL);
    // Process ids come round again, and a run that crashed leaves its
    // folders behind: a name already taken is passed over.
    do {
        path = root + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
    } while (!::CreateDirectoryA(path.c_str(), NULL) && ::GetLastError() == ERROR_ALREADY_EXISTS);
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error("cannot create folder " + path);
    created_folders.push_back(path);
    // Each level adds a backslash and up to 100 characters, so that the path
    // with its trailing backslash comes to exactly min_length (one more only
    // when a single character is missing, too few for another level).
    while (path.size() + 1 < min_length) {
        const size_t wanted = min_length - path.size() - 2;
        path += "\\" + std::string(std::max<size_t>(1, std::min<size_t>(wanted, 100)), 'd');
        CreateFolder(path);
        created_folders.push_back(path);
    }
    path += "\\";
    AddFile(ProgramFolder() + "IOManager.dll", library_name);
}

ScenarioFolder::~ScenarioFolder() {
    for (const std::string& file : files) ::DeleteFileA(file.c_str());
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
