#include "netmodule/ClassBinding.h"

#include <cstdio>
#include <new>

namespace {

char g_szClassName[256];

// Registry key of the table of our holders: a table with weak keys, so a
// holder still goes when Lua collects it. A userdata's environment would not
// do, as a script can give any userdata one through the debug library.
const char g_chHoldersKey = 0;

// Parents a lookup follows before it gives up, so that a script's cyclic
// "__parent" chain cannot hang the host.
constexpr int kMaxParents = 64;

static_assert(alignof(ptr2user) <= alignof(double), "Lua aligns userdata for double and pointers");

// Pushes the holder table of this Lua state, creating it on first use.
void PushHolders(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&g_chHoldersKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isnil(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, "__mode");
  lua_pushstring(L, "k");
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<char*>(&g_chHoldersKey));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

int AbsoluteIndex(lua_State* L, int nIndex) {
  return nIndex < 0 && nIndex > LUA_REGISTRYINDEX ? lua_gettop(L) + nIndex + 1 : nIndex;
}

// Marks the userdata at nIndex as one of our live holders, or not.
void SetOwnHolder(lua_State* L, int nIndex, bool bOwn) {
  nIndex = AbsoluteIndex(L, nIndex);
  PushHolders(L);
  lua_pushvalue(L, nIndex);
  if (bOwn)
    lua_pushboolean(L, 1);
  else
    lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

bool IsOwnHolder(lua_State* L, int nIndex) {
  if (lua_type(L, nIndex) != LUA_TUSERDATA) return false;
  nIndex = AbsoluteIndex(L, nIndex);
  PushHolders(L);
  lua_pushvalue(L, nIndex);
  lua_rawget(L, -2);
  bool bOwn = lua_toboolean(L, -1) != 0;
  lua_pop(L, 2);
  return bOwn;
}

ptr2user* OwnHolder(lua_State* L, int nIndex) {
  return std::launder(static_cast<ptr2user*>(lua_touserdata(L, nIndex)));
}

int RaiseUnknownMember(lua_State* L) {
  int nType = lua_type(L, 2);
  const char* pszKey = nType == LUA_TSTRING || nType == LUA_TNUMBER ? lua_tostring(L, 2) : lua_typename(L, nType);
  lua_pushfstring(L, "can't find '%s' class variable. (forgot registering class variable ?)", pszKey);
  return lua_error(L);
}

// __index(object, key): the class table, then its "__parent" chain.
int IndexMember(lua_State* L) {
  if (!lua_getmetatable(L, 1)) return RaiseUnknownMember(L);
  for (int nParents = 0;; ++nParents) {
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    lua_pushstring(L, "__parent");
    lua_rawget(L, -2);
    if (!lua_istable(L, -1) || nParents == kMaxParents) return RaiseUnknownMember(L);
    lua_replace(L, -2);
  }
}

// __newindex(object, key, value): a new key goes into the class table and
// is then seen through every object; an existing one is left alone.
int AssignMember(lua_State* L) {
  if (!lua_getmetatable(L, 1)) return 0;
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) return 0;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_rawset(L, -3);
  return 0;
}

// __gc(object): destroys the holder, never the object it points at. Only
// our own holders are finalised, each once: a script may call this itself.
int FinaliseHolder(lua_State* L) {
  if (!IsOwnHolder(L, 1)) return 0;
  static_cast<user*>(OwnHolder(L, 1))->~user();  // virtual: the holder's own destructor runs
  SetOwnHolder(L, 1, false);
  return 0;
}

void RawSetFunction(lua_State* L, const char* pszKey, lua_CFunction pfn) {
  lua_pushstring(L, pszKey);
  lua_pushcfunction(L, pfn);
  lua_rawset(L, -3);
}

}  // namespace

void SetClassName(const char* pszName) { std::snprintf(g_szClassName, sizeof g_szClassName, "%s", pszName); }

const char* ClassName() { return g_szClassName; }

void SetClassMetamethods(lua_State* L) {
  lua_pushstring(L, "__name");
  lua_pushstring(L, ClassName());
  lua_rawset(L, -3);
  RawSetFunction(L, "__index", &IndexMember);
  RawSetFunction(L, "__newindex", &AssignMember);
  RawSetFunction(L, "__gc", &FinaliseHolder);
}

void PushHolder(lua_State* L, CNetwork* pObject) {
  new (lua_newuserdata(L, sizeof(ptr2user))) ptr2user(pObject);
  SetOwnHolder(L, -1, true);
  lua_getglobal(L, ClassName());
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
}

ptr2user* HolderAt(lua_State* L, int nIndex) {
  if (lua_type(L, nIndex) == LUA_TLIGHTUSERDATA)
    return dynamic_cast<ptr2user*>(static_cast<user*>(lua_touserdata(L, nIndex)));
  return IsOwnHolder(L, nIndex) ? OwnHolder(L, nIndex) : nullptr;
}

int RaiseNoClass(lua_State* L) {
  lua_pushstring(L, "no class at first argument. (forgot ':' expression ?)");
  return lua_error(L);
}
