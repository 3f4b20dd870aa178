/*
 * Keeps the process-wide tables that turn session and object handles into live objects. Lookups
 * hand out shared pointers, so what a caller holds outlives its removal from the tables. The
 * module lock is held only inside these methods, and none of them takes a session's lock; callers
 * may therefore call in while holding a session lock, but not the reverse.
 */
#include "pkcs11/Module.h"

namespace p11 {

Module& Module::Instance() {
  static Module module;
  return module;
}

CK_RV Module::Initialize() {
  std::lock_guard lock(mutex_);
  if (initialized_) return CKR_CRYPTOKI_ALREADY_INITIALIZED;
  initialized_ = true;
  return CKR_OK;
}

CK_RV Module::Finalize() {
  std::lock_guard lock(mutex_);
  if (!initialized_) return CKR_CRYPTOKI_NOT_INITIALIZED;
  initialized_ = false;
  sessions_.clear();  // a thread still inside a session keeps it alive until it returns
  handles_.clear();
  objects_.clear();
  return CKR_OK;
}

CK_RV Module::CheckInitialized() {
  std::lock_guard lock(mutex_);
  return initialized_ ? CKR_OK : CKR_CRYPTOKI_NOT_INITIALIZED;
}

CK_RV Module::OpenSession(CK_SESSION_HANDLE* phSession) {
  std::lock_guard lock(mutex_);
  if (!initialized_) return CKR_CRYPTOKI_NOT_INITIALIZED;
  // Counts up before use, so the first handle is 1 and 0, the invalid handle, is not given out at
  // the start.
  CK_SESSION_HANDLE handle = ++lastSession_;
  sessions_.emplace(handle, std::make_shared<Session>());
  *phSession = handle;
  return CKR_OK;
}

CK_RV Module::CloseSession(CK_SESSION_HANDLE hSession) {
  std::lock_guard lock(mutex_);
  if (!initialized_) return CKR_CRYPTOKI_NOT_INITIALIZED;
  return sessions_.erase(hSession) == 1 ? CKR_OK : CKR_SESSION_HANDLE_INVALID;
}

CK_RV Module::CloseAllSessions() {
  std::lock_guard lock(mutex_);
  if (!initialized_) return CKR_CRYPTOKI_NOT_INITIALIZED;
  sessions_.clear();
  return CKR_OK;
}

CK_RV Module::FindSession(CK_SESSION_HANDLE hSession, std::shared_ptr<Session>* session) {
  std::lock_guard lock(mutex_);
  if (!initialized_) return CKR_CRYPTOKI_NOT_INITIALIZED;
  auto it = sessions_.find(hSession);
  if (it == sessions_.end()) return CKR_SESSION_HANDLE_INVALID;
  *session = it->second;
  return CKR_OK;
}

// The result runs parallel to the input. An identity first seen gets the next number, say 1; a
// later search that finds it again returns 1 and replaces the object stored there.
std::vector<CK_OBJECT_HANDLE> Module::Register(std::vector<std::shared_ptr<const TokenObject>> objects) {
  std::vector<CK_OBJECT_HANDLE> result;
  result.reserve(objects.size());
  std::lock_guard lock(mutex_);
  for (std::shared_ptr<const TokenObject>& object : objects) {
    auto [it, added] = handles_.try_emplace(object->identity, 0);
    // The 0 given to try_emplace is only a placeholder until a new identity gets its number.
    if (added) it->second = ++lastObject_;
    result.push_back(it->second);
    objects_[it->second] = std::move(object);
  }
  return result;
}

std::shared_ptr<const TokenObject> Module::Object(CK_OBJECT_HANDLE hObject) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(hObject);
  return it == objects_.end() ? nullptr : it->second;
}

}  // namespace p11
