#pragma once
// The class binding between Lua and CNetwork: the object holder that a Lua
// userdata carries, the closures that turn a Lua call into a member call,
// and the class table's metamethods.
//
// Lua raises errors with longjmp, which skips C++ destructors: wherever a
// Lua error can be raised, no object that owns something may be alive.
#include <cstring>
#include <tuple>
#include <utility>

#include "netmodule/CNetwork.h"
#include "netmodule/LuaApi.h"

// A holder in a Lua userdata; its only virtual operation is its destructor.
class user {
 public:
  virtual ~user() = default;
};

// Holds a CNetwork without owning it.
class ptr2user : public user {
 public:
  explicit ptr2user(CNetwork* pObject) : m_pObject(pObject) {}
  CNetwork* m_pObject;
};

template <typename R, typename... A>
using NetworkMethod = R (CNetwork::*)(A...) noexcept;

// The class name, copied once at load time; the class table is the global
// of that name.
void SetClassName(const char* pszName);
const char* ClassName();

// Fills the class table at the top of the stack with "__name" and the
// metamethods.
void SetClassMetamethods(lua_State* L);
// Pushes a new full userdata holding a ptr2user to pObject, with the class
// table as its metatable when there is one.
void PushHolder(lua_State* L, CNetwork* pObject);
// The holder at nIndex: one of our own full userdata, or a light userdata
// that points at a user; nullptr for anything else.
ptr2user* HolderAt(lua_State* L, int nIndex);
// Raises "no class at first argument. (forgot ':' expression ?)".
int RaiseNoClass(lua_State* L);

// Argument conversion, the same for every method.
template <typename T>
T ReadArgument(lua_State* L, int nIndex);

// A string as it stands; a number becomes its text (in its stack slot);
// anything else is no text.
template <>
inline const char* ReadArgument<const char*>(lua_State* L, int nIndex) {
  int nType = lua_type(L, nIndex);
  return nType == LUA_TSTRING || nType == LUA_TNUMBER ? lua_tostring(L, nIndex) : nullptr;
}

// A boolean as it is; anything else by its number (0 for nil and non-numbers).
template <>
inline bool ReadArgument<bool>(lua_State* L, int nIndex) {
  if (lua_type(L, nIndex) == LUA_TBOOLEAN) return lua_toboolean(L, nIndex) != 0;
  return lua_tonumber(L, nIndex) != 0;
}

inline void PushResult(lua_State* L, bool b) { lua_pushboolean(L, b ? 1 : 0); }
inline void PushResult(lua_State* L, int n) { lua_pushnumber(L, static_cast<lua_Number>(n)); }
inline void PushResult(lua_State* L, const ProbeText& text) { lua_pushstring(L, text.c_str()); }

template <typename R, typename... A, std::size_t... I>
int CallMethod(lua_State* L, std::index_sequence<I...>) {
  const std::tuple<A...> args{ReadArgument<A>(L, 2 + static_cast<int>(I))...};
  ptr2user* pHolder = HolderAt(L, 1);
  if (pHolder == nullptr) return RaiseNoClass(L);
  NetworkMethod<R, A...> pfnMethod;
  std::memcpy(&pfnMethod, lua_touserdata(L, lua_upvalueindex(1)), sizeof pfnMethod);
  PushResult(L, (pHolder->m_pObject->*pfnMethod)(std::get<I>(args)...));
  return 1;
}

// The closure of a method; its code depends only on the signature, the
// member-function pointer is its upvalue.
template <typename R, typename... A>
int MethodClosure(lua_State* L) {
  return CallMethod<R, A...>(L, std::index_sequence_for<A...>{});
}

// Stores the closure of pfnMethod under pszName in the class table; skipped
// when the class global is not a table.
template <typename R, typename... A>
void RegisterMethod(lua_State* L, const char* pszName, NetworkMethod<R, A...> pfnMethod) {
  lua_getglobal(L, ClassName());
  if (lua_istable(L, -1)) {
    lua_pushstring(L, pszName);
    // Sized by the pointer itself: a member-function pointer is 16 bytes on
    // 64-bit targets.
    std::memcpy(lua_newuserdata(L, sizeof pfnMethod), &pfnMethod, sizeof pfnMethod);
    lua_pushcclosure(L, &MethodClosure<R, A...>, 1);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}
