// korvend.exe's resources as Windows reads them (under Wine): the
// application manifest, the icon's sizes, the version information, and one
// resource language for all of them.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Opens the built program as a data file and reads its resources with Win32 calls. SetUp loads the
// module, Bytes copies one resource out of it, and TearDown unloads it. The tests then take the
// copies apart: the manifest is searched as text, the icon group is read by byte offset and the
// version block through VerQueryValueW. The last test also walks all resources to collect their
// languages.
class Exe_Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded as data, the program is not run and its imports are not resolved, yet the resource
    // functions accept the handle.
    module_ = LoadLibraryExW(std::filesystem::path(KORVEND_EXE).wstring().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot load " << KORVEND_EXE << ": " << GetLastError();
  }
  void TearDown() override {
    // TearDown runs even when the ASSERT in SetUp has failed, and the handle is null then.
    if (module_) FreeLibrary(module_);
  }

  // The bytes of resource `name` of `type`; empty when there is none.
  std::string Bytes(LPCWSTR type, LPCWSTR name) const {
    const HRSRC found = FindResourceW(module_, name, type);
    if (!found) return {};
    const HGLOBAL loaded = LoadResource(module_, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    // LockResource points into the loaded module, so the bytes are copied to stay valid without
    // it. Nothing has to be released here.
    return std::string(static_cast<const char*>(data), SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
  // Name of the first icon group: either an integer id carried in the pointer itself, or a copied
  // string, since the enumeration's own string need not outlast the callback.
  LPWSTR group_name_ = nullptr;
};

TEST_F(Exe_Resources, ManifestAsksForWhatTheProgramNeeds) {
  const std::string manifest = Bytes(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));  // RT_MANIFEST, the process's
  ASSERT_FALSE(manifest.empty());
  for (const char* part : {"level=\"asInvoker\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", ">PerMonitorV2<",
                           "Microsoft.Windows.Common-Controls"})
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos) << "the program converts its texts itself";
}

TEST_F(Exe_Resources, IconHasTheSizesWindowsShows) {
  // The first icon group: a header of three words, then 14-byte entries
  // whose first byte is the width (0 for 256).
  std::string group;
  EnumResourceNamesW(
      module_, MAKEINTRESOURCEW(14),  // RT_GROUP_ICON
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) -> BOOL {
        *reinterpret_cast<LPWSTR*>(out) = IS_INTRESOURCE(name) ? name : _wcsdup(name);
        // FALSE ends the enumeration, so the first group is the one kept.
        return FALSE;
      },
      reinterpret_cast<LONG_PTR>(&group_name_));
  // Stopping early makes the enumeration itself report failure, so the test looks at the stored
  // name and not at the return value.
  ASSERT_NE(group_name_, nullptr);
  group = Bytes(MAKEINTRESOURCEW(14), group_name_);
  ASSERT_GE(group.size(), 6u);
  // The third word, low byte first: 05 00 gives 5. The casts keep bytes above 7F from turning
  // negative.
  const int count = static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5]) << 8;
  // No bytes may be missing or left over: five entries need 6 + 14 * 5 = 76. This also keeps the
  // loop below within the data.
  ASSERT_EQ(group.size(), 6u + 14u * count);
  std::set<int> widths;
  for (int i = 0; i < count; ++i) {
    const int width = static_cast<unsigned char>(group[6 + 14 * i]);
    widths.insert(width == 0 ? 256 : width);
  }
  EXPECT_EQ(widths, (std::set<int>{16, 24, 32, 48, 256}));
}

TEST_F(Exe_Resources, VersionInformationNamesTheProductInOneLanguage) {
  const std::string info = Bytes(MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1));  // RT_VERSION
  ASSERT_FALSE(info.empty());
  // VerQueryValueW gives back pointers into this buffer, so it must outlive translations and
  // value.
  std::vector<char> copy(info.begin(), info.end());
  struct Translation {
    WORD language, code_page;
  }* translations = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                             &size));
  // The size is in bytes: one pair of words is 4, and a second language would make it 8.
  ASSERT_EQ(size, sizeof(Translation)) << "one language";
  wchar_t block[64];
  // Language and code page form the block's name as four hex digits each: 0x0411 with 0x04B0 gives
  // "\StringFileInfo\041104b0\".
  swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translations->language, translations->code_page);
  for (const wchar_t* key : {L"CompanyName", L"LegalCopyright", L"ProductName", L"FileVersion"}) {
    wchar_t* value = nullptr;
    UINT length = 0;
    // For strings the length counts the terminating null, so a length of 1 is an empty value.
    EXPECT_TRUE(VerQueryValueW(copy.data(), (std::wstring(block) + key).c_str(), reinterpret_cast<void**>(&value),
                               &length) &&
                length > 1)
        << std::filesystem::path(key).string();
  }

  // Every resource, of every type, in that one language.
  std::set<WORD> languages;
  // Three nested enumerations: types, names of each type, languages of each name. Only lambdas
  // without captures convert to the callback pointers, so the set travels through the LONG_PTR
  // argument. Each level returns TRUE to go on to the next item.
  EnumResourceTypesW(
      module_,
      [](HMODULE module, LPWSTR type, LONG_PTR out) -> BOOL {
        EnumResourceNamesW(
            module, type,
            [](HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR out) -> BOOL {
              EnumResourceLanguagesW(
                  module, type, name,
                  [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR out) -> BOOL {
                    reinterpret_cast<std::set<WORD>*>(out)->insert(language);
                    return TRUE;
                  },
                  out);
              return TRUE;
            },
            out);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&languages));
  EXPECT_EQ(languages, std::set<WORD>{translations->language});
}

}  // namespace
