// The module's only export: require "lumet" publishes the class table
// CNetwork and the object g_OpNetwork.
#include "netmodule/ClassBinding.h"

namespace {

// The one object the module serves; it lives as long as the library.
CNetwork g_objNetwork;

}  // namespace

extern "C" int luaopen_lumet(lua_State* L) {
  SetClassName("CNetwork");
  lua_newtable(L);
  SetClassMetamethods(L);
  lua_setglobal(L, ClassName());

  RegisterMethod(L, "IsWebConnect", &CNetwork::IsWebConnect);
  RegisterMethod(L, "GetInternetGrade", &CNetwork::GetInternetGrade);
  RegisterMethod(L, "OnOpen", &CNetwork::OnOpen);
  RegisterMethod(L, "CheckWebState", &CNetwork::CheckWebState);
  RegisterMethod(L, "CheckDNS", &CNetwork::CheckDNS);
  RegisterMethod(L, "GetIpFromDNS", &CNetwork::GetIpFromDNS);
  RegisterMethod(L, "CheckTelnet", &CNetwork::CheckTelnet);

  PushHolder(L, &g_objNetwork);
  lua_setglobal(L, "g_OpNetwork");
  // Nothing of our own is pushed: the caller gets the value that was on top
  // of its stack (for require, the module's name).
  return 1;
}
