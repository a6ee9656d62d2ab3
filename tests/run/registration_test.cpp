// Registration of the controls in a folder tree, against the real registry of the Wine
// prefix: each demo control records its own path when its DllRegisterServer runs, so the
// record shows which controls were registered and in which order. Only the files the run
// unpacked count; a control placed in the tree by anyone else is not even loaded.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/DllSearchOrder.h"
#include "base/Error.h"
#include "base/utf.h"
#include "run/ContentDigest.h"
#include "run/ControlLibraries.h"
#include "run/OcxRegistration.h"
#include "settings/CM_GVar.h"
#include "settings/RunValues.h"
#include "support/TempFolder.h"
#include "sys/win.h"

namespace {

namespace fs = std::filesystem;
using zorn::sys::U;

constexpr wchar_t kRecordKey[] = L"Software\\Tamsel\\DemoControl";
constexpr wchar_t kClassKey[] = L"Software\\Classes\\CLSID\\{6D2A4B1E-7C39-4F0B-9E21-5A3C8D7E4F10}";
constexpr wchar_t kServerKey[] =
    L"Software\\Classes\\CLSID\\{6D2A4B1E-7C39-4F0B-9E21-5A3C8D7E4F10}\\InprocServer32";

// The demo controls, built beside the installer.
const fs::path kControl = ZORN_DEMO_CONTROL;
const fs::path kFailingControl = ZORN_DEMO_CONTROL_FAILS;
const fs::path kControlWithoutRegister = ZORN_DEMO_CONTROL_NOREGISTER;
const fs::path kNotALibrary = ZORN_DEMO_CONTROL_NOTLIBRARY;
// A control that imports the demo library ZornRuntime.dll, the library itself (in a folder
// of its own), and a control that records being loaded at all.
const fs::path kRuntimeControl = ZORN_DEMO_CONTROL_RUNTIME;
const fs::path kRuntimeLibrary = ZORN_DEMO_RUNTIME_LIBRARY;
const fs::path kPlantedControl = ZORN_DEMO_CONTROL_PLANTED;
// An impostor of ZornRuntime.dll: same name, same export; loaded, it leaves
// "ZornRuntime.dll.loaded" beside itself.
const fs::path kRuntimeImpostor = ZORN_DEMO_RUNTIME_IMPOSTOR;
// A folder with links made by the build: "loop" leads back to the folder itself, "out" to
// the build's bin folder (which holds a file "democontrol_notlibrary.ocx").
const fs::path kLinkTree = ZORN_LINK_TREE;

std::u16string FolderOf(const std::u16string& path) {
  return path.substr(0, path.find_last_of(u'\\') + 1);
}

std::u16string ReadUserText(const wchar_t* key, const wchar_t* name) {
  wchar_t text[8192] = {};
  DWORD size = sizeof(text) - sizeof(wchar_t);
  if (::RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS)
    return {};
  return U(text);
}

// The paths the controls recorded, in the order they registered.
std::vector<std::u16string> Registered() {
  std::vector<std::u16string> paths;
  const std::u16string record = ReadUserText(kRecordKey, L"Registered");
  size_t start = 0;
  while (start < record.size()) {
    size_t bar = record.find(u'|', start);
    if (bar == std::u16string::npos) bar = record.size();
    paths.push_back(record.substr(start, bar - start));
    start = bar + 1;
  }
  return paths;
}

class Registration : public testing::Test {
 protected:
  void SetUp() override {
    ClearRegistry();
    gs_LogDir = tree_.Folder() + u"log\\";
    fs::create_directories(tree_.Path() / "log");
  }
  void TearDown() override {
    ClearRegistry();
    gs_LogDir.clear();
  }

  static void ClearRegistry() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kRecordKey);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kClassKey);
  }

  // Copies a library (or file) into the tree under a relative name, as the run's unpack
  // would have written it.
  std::u16string Put(const fs::path& source, const std::u16string& relative) {
    const std::u16string path = Plant(source, relative);
    Bring(path);
    return path;
  }
  // The run's record of a file it wrote: its path, with its size and digest when it is there.
  void Bring(const std::u16string& path) {
    const fs::path file(path);
    std::optional<zorn::zip::TZXContent> content;
    if (fs::is_regular_file(file)) {
      const std::string bytes = zorn::test::ReadBytes(file);
      content = zorn::run::ContentOf(
          {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    }
    brought_.Add(path, content);
  }
  // The same without the run knowing it: a file someone else placed in the tree.
  std::u16string Plant(const fs::path& source, const std::u16string& relative) {
    const fs::path target = tree_.Path() / fs::path(relative);
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return In(relative);
  }
  std::u16string In(const std::u16string& relative) const { return tree_.Folder() + relative; }
  void Register(const std::u16string& folder) {
    zorn::run::RegisterOcxFiles(folder, brought_, gs_ModulesDir);
  }
  std::string Log() const {
    const fs::path log = tree_.Path() / "log" / "Log.txt";
    return fs::exists(log) ? zorn::test::ReadBytes(log) : std::string();
  }

  zorn::run::UnpackedFiles brought_;
  zorn::test::TempFolder tree_;
};

TEST_F(Registration, EveryControlOfTheTreeRegistersSubFoldersFirstInListingOrder) {
  Put(kControl, u"a.ocx");
  Put(kControl, u"b\\b1.Ocx");  // a sub-folder's control before the files after it
  Put(kControl, u"c.OCX");
  Put(kControl, u"d\\e\\deep.ocX");    // nested two levels
  Put(kControl, u".hidden\\h.ocx");    // folders beginning with "." are not walked
  Put(kControl, u"x.ocx\\inner.ocx");  // a folder named like a control is walked, not loaded
  Put(kControl, u"readme.txt");
  Put(kControl, u"old.ocx.bak");
  Register(tree_.Folder());

  const std::vector<std::u16string> expected = {In(u"a.ocx"), In(u"b\\b1.Ocx"), In(u"c.OCX"),
                                                In(u"d\\e\\deep.ocX"), In(u"x.ocx\\inner.ocx")};
  EXPECT_EQ(Registered(), expected);
  // The class registry names the control that registered last, as a real control's does.
  EXPECT_EQ(ReadUserText(kServerKey, nullptr), In(u"x.ocx\\inner.ocx"));
}

TEST_F(Registration, AControlRegisteredTwiceIsRecordedTwice) {
  Put(kControl, u"modules\\grid.ocx");
  Register(In(u"modules\\"));
  Register(tree_.Folder());
  EXPECT_EQ(Registered(), (std::vector{In(u"modules\\grid.ocx"), In(u"modules\\grid.ocx")}));
}

TEST_F(Registration, AnEmptyOrMissingFolderRegistersNothing) {
  Register(tree_.Folder());
  Register(In(u"missing\\"));
  EXPECT_TRUE(Registered().empty());
}

// A control that cannot be registered ends the whole walk with an error; every listing
// handle is closed, so the tree can be removed at once.
TEST_F(Registration, AFailingControlEndsTheWalkWithItsErrorAndLeavesNoHandleOpen) {
  const struct {
    const char* what;
    fs::path file;
    std::u16string (*message)(const std::u16string& path);
  } cases[] = {
      {"not a library", kNotALibrary,
       [](const std::u16string& path) {
         return U(zorn::sys::SystemMessage(ERROR_BAD_EXE_FORMAT)) + u": " + path;
       }},
      {"no DllRegisterServer", kControlWithoutRegister,
       [](const std::u16string&) { return U(zorn::sys::SystemMessage(ERROR_PROC_NOT_FOUND)); }},
      {"DllRegisterServer fails", kFailingControl,
       [](const std::u16string&) { return std::u16string(u"OLE error 80040201"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRegistry();
    Put(kControl, u"a.ocx");
    const std::u16string bad = Put(c.file, u"b\\bad.ocx");
    Put(kControl, u"c.ocx");
    try {
      Register(tree_.Folder());
      ADD_FAILURE() << "no error";
    } catch (const zorn::Error& e) {
      EXPECT_EQ(e.Message(), c.message(bad)) << e.what();
    }
    EXPECT_EQ(Registered(), std::vector{In(u"a.ocx")});  // c.ocx is not reached

    std::error_code error;
    fs::remove_all(tree_.Path() / "b", error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(fs::exists(tree_.Path() / "b"));
    fs::remove(tree_.Path() / "a.ocx");
    fs::remove(tree_.Path() / "c.ocx");
  }
}

// Folder links (junctions, symbolic links) are neither followed nor loaded: a link back
// into the tree cannot make the walk recurse, and one out of the tree registers nothing.
TEST_F(Registration, FolderLinksAreNotFollowed) {
  const fs::path control = kLinkTree / "a.ocx";
  fs::copy_file(kControl, control, fs::copy_options::overwrite_existing);
  const std::u16string folder = kLinkTree.u16string() + u"\\";
  for (const std::u16string& path :
       {folder + u"a.ocx", folder + u"out\\democontrol_notlibrary.ocx", folder + u"loop\\a.ocx"})
    Bring(path);
  Register(folder);
  const auto registered = Registered();
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_TRUE(fs::equivalent(fs::path(registered[0]), control));
  fs::remove(control);
}

// A control that another user placed beside the run's own (the folder lets every user
// write) is neither loaded nor registered; the activity log names it. The walk goes on.
TEST_F(Registration, AControlTheRunDidNotUnpackIsNotLoaded) {
  Put(kControl, u"Modules\\a.ocx");
  const std::u16string planted = Plant(kPlantedControl, u"Modules\\Controls\\b.ocx");
  Put(kControl, u"Modules\\c.ocx");
  Register(In(u"Modules\\"));
  EXPECT_EQ(Registered(), (std::vector{In(u"Modules\\a.ocx"), In(u"Modules\\c.ocx")}));
  EXPECT_EQ(ReadUserText(kRecordKey, L"Loaded"), u"");  // its code never ran
  EXPECT_NE(Log().find(zorn::Utf16ToUtf8(planted)), std::string::npos) << Log();
}

// The run's controls compare with the files on disk as Windows compares names.
TEST_F(Registration, TheRunsOwnFilesMatchInAnyLetterCase) {
  Plant(kControl, u"Modules\\Grid.OCX");
  Bring(In(u"MODULES\\grid.ocx"));
  Register(In(u"Modules\\"));
  EXPECT_EQ(Registered(), std::vector{In(u"Modules\\Grid.OCX")});
}

// The suite's controls import its shared libraries from the top of the modules folder: a
// control in a sub-folder of it and one in the program folder both find the library there,
// with the program's DLL search limited to the system folder as the installer limits it.
TEST_F(Registration, ControlsFindTheLibrariesTheyImportInTheModulesFolder) {
  RestrictDllSearchToSystemFolder();
  gs_ModulesDir = In(u"Modules\\");
  Put(kRuntimeLibrary, u"Modules\\ZornRuntime.dll");
  Put(kRuntimeControl, u"Modules\\Controls\\Grid\\ZornGrid.Ocx");
  Put(kRuntimeControl, u"Phone\\ZornPhone.ocx");
  Register(gs_ModulesDir);
  Register(In(u"Phone\\"));
  EXPECT_EQ(Registered(), (std::vector{In(u"Modules\\Controls\\Grid\\ZornGrid.Ocx"),
                                       In(u"Phone\\ZornPhone.ocx")}));
  gs_ModulesDir.clear();
}

// A runtime impostor that another user put where a control would load it, before the run or
// over the run's own library after the unpack, is never loaded: the control is not registered,
// the walk ends with an error that names the file, and the activity log names it too.
TEST_F(Registration, ALibraryTheRunDidNotWriteIsNotLoaded) {
  const struct {
    const char* what;
    std::u16string runtime;  // where the run brings ZornRuntime.dll; empty: nowhere
    std::u16string control;
    std::u16string impostor;
    const char16_t* message;
  } cases[] = {
      {"beside the control, the run's own in the modules folder", u"Modules\\ZornRuntime.dll",
       u"Phone\\ZornPhone.ocx", u"Phone\\ZornRuntime.dll",
       u"library not brought by this installation: "},
      {"in the modules folder, where the run brings none", u"",
       u"Modules\\Controls\\Grid\\ZornGrid.Ocx", u"Modules\\ZornRuntime.dll",
       u"library not brought by this installation: "},
      {"over the run's own after the unpack", u"Modules\\ZornRuntime.dll",
       u"Modules\\Controls\\Grid\\ZornGrid.Ocx", u"Modules\\ZornRuntime.dll",
       u"library changed since this installation wrote it: "},
  };
  RestrictDllSearchToSystemFolder();
  gs_ModulesDir = In(u"Modules\\");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRegistry();
    if (!c.runtime.empty()) Put(kRuntimeLibrary, c.runtime);
    const std::u16string control = Put(kRuntimeControl, c.control);
    const std::u16string impostor = Plant(kRuntimeImpostor, c.impostor);
    try {
      Register(FolderOf(control));
      ADD_FAILURE() << "registered";
    } catch (const zorn::run::ForeignLibrary& e) {
      EXPECT_EQ(e.Path(), impostor);
      EXPECT_EQ(e.Message(), c.message + impostor);
    }
    EXPECT_TRUE(Registered().empty());
    EXPECT_FALSE(fs::exists(fs::path(impostor + u".loaded")));  // its code never ran
    EXPECT_NE(Log().find(zorn::Utf16ToUtf8(impostor)), std::string::npos) << Log();
    std::error_code error;
    fs::remove_all(tree_.Path() / "Modules", error);
    fs::remove_all(tree_.Path() / "Phone", error);
    brought_ = {};
  }
  gs_ModulesDir.clear();
}

// From the check to the end of the registration, the files a control loads from the folders
// are held: nobody may write, replace or remove them; afterwards they are free again.
TEST_F(Registration, TheCheckedFilesAreHeldUntilTheRegistrationEnds) {
  const std::u16string runtime = Put(kRuntimeLibrary, u"Modules\\ZornRuntime.dll");
  const std::u16string control = Put(kRuntimeControl, u"Modules\\Controls\\Grid\\ZornGrid.Ocx");
  auto writable = [](const std::u16string& path) {
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    zorn::sys::unique_file file(::CreateFileW(zorn::sys::WP(path), GENERIC_WRITE, all, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(file);
  };
  {
    const zorn::run::ControlLibraries held(control, In(u"Modules\\"), brought_);
    EXPECT_EQ(held.LoadOrder(), (std::vector{runtime, control}));
    for (const std::u16string& path : {runtime, control}) {
      SCOPED_TRACE(zorn::Utf16ToUtf8(path));
      EXPECT_FALSE(writable(path));
      EXPECT_FALSE(::DeleteFileW(zorn::sys::WP(path)));
      EXPECT_FALSE(::MoveFileExW(zorn::sys::WP(path), zorn::sys::WP(path + u".aside"), 0));
    }
  }
  EXPECT_TRUE(writable(runtime));
  EXPECT_TRUE(writable(control));
}

}  // namespace
