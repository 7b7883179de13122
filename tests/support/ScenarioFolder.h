#ifndef TESTS_SUPPORT_SCENARIOFOLDER_H
#define TESTS_SUPPORT_SCENARIOFOLDER_H

#include <string>
#include <vector>

namespace testing_support {

// The folder of the running test program, with a trailing backslash.
std::string ProgramFolder();

// The names of the transport modules that the manager searches its folder
// for, in the order it tries them: the local list, then the network list.
const char DM[] = "qordm2_64.dll";
const char USB[] = "qorusb2.dll";
const char NW[] = "qornw2_64.dll";

// The builds of the fake transport module (tests/fakes).
enum class FakeVariant { Normal, WithoutFactory, NullFactory, SlotProbe };

// A folder of its own for one scenario, holding a copy of IOManager.dll and
// just the transport modules the scenario wants, because the manager looks
// only in its own folder. Removed with everything in it on destruction
// (after the library has been unloaded).
class ScenarioFolder {
public:
    // `library_name` is the file name the copy of IOManager.dll gets.
    // `min_length` pads the folder's path (see PaddedFolders) to exactly
    // that length, trailing backslash included, for tests of long paths; a
    // path that is already as long or longer stays as it is.
    explicit ScenarioFolder(const std::string& library_name = "IOManager.dll",
                            size_t min_length = 0);
    ~ScenarioFolder();
    ScenarioFolder(const ScenarioFolder&) = delete;
    ScenarioFolder& operator=(const ScenarioFolder&) = delete;

    // Copies a build of the fake module into the folder as `file_name`.
    void AddModule(const std::string& file_name, FakeVariant variant = FakeVariant::Normal);
    // Copies any file into the folder as `file_name`.
    void AddFile(const std::string& source_path, const std::string& file_name);
    // A file that the scenario's programs will create in the folder: removed
    // with it. Returns its full path.
    std::string TrackFile(const std::string& file_name);

    const std::string& Path() const { return path; }  // with a trailing backslash
    std::string LibraryPath() const { return path + library_name; }
    std::string PathOf(const std::string& file_name) const { return path + file_name; }

private:
    std::string path;
    std::string library_name;
    std::vector<std::string> created_folders;
    std::vector<std::string> files;
};

// The folders, outermost first, that make the path `base` (no trailing
// backslash) `min_length` characters long with a trailing backslash: the
// first lengthens base's own last name, each further one is nested in the one
// before it. Just `base` when it is at least as long already.
std::vector<std::string> PaddedFolders(const std::string& base, size_t min_length);

// The path of a fake module build.
std::string FakeModuleBuild(const std::string& module_name, FakeVariant variant);

}  // namespace testing_support

#endif
