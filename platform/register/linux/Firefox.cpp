#include "platform/register/linux/Firefox.h"

#include <cjson/cJSON.h>

#include <memory>
#include <sstream>
#include <system_error>

#include "platform/ErrorCodes.h"
#include "platform/Text.h"
#include "platform/register/Files.h"
#include "platform/register/linux/UserFolders.h"

namespace reg {
namespace fs = std::filesystem;
namespace {

struct TextDeleter {
  void operator()(char* p) const { cJSON_free(p); }
};

// The object under key, made when missing (or when key held something else).
cJSON* ObjectMember(cJSON* parent, const char* key) {
  cJSON* member = cJSON_GetObjectItemCaseSensitive(parent, key);
  if (cJSON_IsObject(member)) return member;
  cJSON_DeleteItemFromObjectCaseSensitive(parent, key);
  return cJSON_AddObjectToObject(parent, key);
}

// A cJSON document, deleted with its owner.
using JsonDocument = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The policy file's document; an empty one when the file does not exist.
int ReadPolicies(const fs::path& file, JsonDocument* pRoot) {
  std::string text;
  int rc = ReadText(file, &text);
  if (rc == static_cast<int>(ERROR_FILE_NOT_FOUND)) {
    pRoot->reset(cJSON_CreateObject());
    return *pRoot ? 0 : static_cast<int>(ERROR_OUTOFMEMORY);
  }
  if (rc != 0) return Report(rc, "cannot read", file.u16string());
  pRoot->reset(cJSON_Parse(text.c_str()));
  if (!cJSON_IsObject(pRoot->get())) {
    return Report(static_cast<int>(ERROR_INVALID_DATA), "not a Firefox policy file:", file.u16string());
  }
  return 0;
}

// Adds the existing profile folders that list names and pProfiles lacks; a
// missing list names none.
int AddListedProfiles(const fs::path& list, std::vector<FirefoxProfile>* pProfiles) {
  std::string text;
  int rc = ReadText(list, &text);
  if (rc == static_cast<int>(ERROR_FILE_NOT_FOUND)) return 0;
  if (rc != 0) return Report(rc, "cannot read", list.u16string());
  const fs::path base = list.parent_path();
  std::istringstream lines(text + "\n[end]\n");
  bool inProfile = false;
  bool relative = true;
  std::string path;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      std::error_code ec;
      const fs::path folder = (relative ? base / path : fs::path(path)).lexically_normal();
      bool known = false;
      for (const FirefoxProfile& p : *pProfiles) known = known || p.folder == folder;
      if (inProfile && !path.empty() && !known && fs::is_directory(folder, ec)) pProfiles->push_back({folder, list});
      inProfile = line.rfind("[Profile", 0) == 0;
      relative = true;
      path.clear();
    } else if (line.rfind("Path=", 0) == 0) {
      path = line.substr(5);
    } else if (line.rfind("IsRelative=", 0) == 0) {
      relative = line.substr(11) != "0";
    }
  }
  return 0;
}

}  // namespace

int FirefoxProfileLists(std::vector<fs::path>* pLists) {
  fs::path home, config;
  if (int rc = HomeFolder(&home); rc != 0) return rc;
  if (int rc = ConfigFolder(&config); rc != 0) return rc;
  *pLists = {config / "mozilla/firefox/profiles.ini", home / ".mozilla/firefox/profiles.ini"};
  return 0;
}

int FirefoxProfiles(std::vector<FirefoxProfile>* pProfiles) {
  std::vector<fs::path> lists;
  if (int rc = FirefoxProfileLists(&lists); rc != 0) return rc;
  pProfiles->clear();
  for (const fs::path& list : lists) {
    if (int rc = AddListedProfiles(list, pProfiles); rc != 0) return rc;
  }
  return 0;
}

int PolicyModule(const fs::path& file, std::u16string_view name, fs::path* pLibrary) {
  pLibrary->clear();
  JsonDocument root(nullptr, cJSON_Delete);
  if (int rc = ReadPolicies(file, &root); rc != 0) return rc;
  const cJSON* add = cJSON_GetObjectItemCaseSensitive(
      cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root.get(), "policies"), "SecurityDevices"),
      "Add");
  const cJSON* library = cJSON_GetObjectItemCaseSensitive(add, plat::U16ToUtf8(name).c_str());
  if (cJSON_IsString(library)) *pLibrary = plat::Utf8ToU16(library->valuestring);
  return 0;
}

int SetPolicyModule(const fs::path& file, std::u16string_view name, const fs::path& library) {
  JsonDocument root(nullptr, cJSON_Delete);
  if (int rc = ReadPolicies(file, &root); rc != 0) return rc;
  const std::string key = plat::U16ToUtf8(name);
  cJSON* devices = ObjectMember(ObjectMember(root.get(), "policies"), "SecurityDevices");
  cJSON* add = ObjectMember(devices, "Add");
  if (devices == nullptr || add == nullptr) return static_cast<int>(ERROR_OUTOFMEMORY);
  cJSON_DeleteItemFromObjectCaseSensitive(add, key.c_str());
  // "Delete" lists names; ours is taken out when adding and put in when removing.
  cJSON* remove = cJSON_GetObjectItemCaseSensitive(devices, "Delete");
  if (!cJSON_IsArray(remove)) {
    cJSON_DeleteItemFromObjectCaseSensitive(devices, "Delete");
    remove = cJSON_AddArrayToObject(devices, "Delete");
    if (remove == nullptr) return static_cast<int>(ERROR_OUTOFMEMORY);
  }
  for (int i = cJSON_GetArraySize(remove) - 1; i >= 0; --i) {
    const char* item = cJSON_GetStringValue(cJSON_GetArrayItem(remove, i));
    if (item != nullptr && key == item) cJSON_DeleteItemFromArray(remove, i);
  }
  if (library.empty()) {
    cJSON* item = cJSON_CreateString(key.c_str());
    if (item == nullptr) return static_cast<int>(ERROR_OUTOFMEMORY);
    cJSON_AddItemToArray(remove, item);
  } else if (cJSON_AddStringToObject(add, key.c_str(), library.string().c_str()) == nullptr) {
    return static_cast<int>(ERROR_OUTOFMEMORY);
  }
  if (cJSON_GetArraySize(remove) == 0) cJSON_DeleteItemFromObjectCaseSensitive(devices, "Delete");
  if (cJSON_GetArraySize(add) == 0) cJSON_DeleteItemFromObjectCaseSensitive(devices, "Add");
  std::unique_ptr<char, TextDeleter> printed(cJSON_Print(root.get()));
  if (!printed) return static_cast<int>(ERROR_OUTOFMEMORY);
  return WriteFileReplacing(file, std::string(printed.get()) + "\n");
}

}  // namespace reg
