#pragma once
// Calling an agent operation with the parameters a wrapper has read. The
// kinds of an operation's parameters follow from its own signature (a LONG
// is an integer parameter, a text a text parameter, the last one its out
// flag or out text), so a row of the method table cannot disagree with the
// agent about them.
#include <array>
#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "agent/CryptoAgent.h"

enum class ParamKind { Int, Text };

inline constexpr std::size_t kMaxParams = 4;

// The parameters as read, by index.
struct Arguments {
  std::array<int, kMaxParams> nValues{};
  std::array<std::unique_ptr<char16_t[]>, kMaxParams> wstrTexts;
};

// What the operation hands out: its flag or its text.
struct AgentOut {
  plat::VARIANT_BOOL bFlag = plat::VARIANT_FALSE_;
  plat::UniqueBstr bstrText;
};

using Operation = ZUVO_RESULT (*)(CCryptoAgent& agent, const Arguments& args, AgentOut& out);

namespace agent_call {

template <typename T>
struct Slot;
template <>
struct Slot<plat::LONG> {
  static constexpr ParamKind kKind = ParamKind::Int;
  static plat::LONG Get(const Arguments& args, std::size_t i, AgentOut&) { return args.nValues[i]; }
};
template <>
struct Slot<const char16_t*> {
  static constexpr ParamKind kKind = ParamKind::Text;
  static const char16_t* Get(const Arguments& args, std::size_t i, AgentOut&) { return args.wstrTexts[i].get(); }
};
template <>
struct Slot<plat::VARIANT_BOOL&> {
  static plat::VARIANT_BOOL& Get(const Arguments&, std::size_t, AgentOut& out) { return out.bFlag; }
};
template <>
struct Slot<plat::UniqueBstr&> {
  static plat::UniqueBstr& Get(const Arguments&, std::size_t, AgentOut& out) { return out.bstrText; }
};

template <typename... Args, std::size_t... I>
ZUVO_RESULT Call(CCryptoAgent& agent, ZUVO_RESULT (CCryptoAgent::*pfn)(Args...), const Arguments& args, AgentOut& out,
                 std::index_sequence<I...>) {
  return (agent.*pfn)(Slot<Args>::Get(args, I, out)...);
}

template <typename T>
struct Signature;
template <typename... Args>
struct Signature<ZUVO_RESULT (CCryptoAgent::*)(Args...)> {
  static constexpr std::size_t kParams = sizeof...(Args) - 1;
  using Out = std::tuple_element_t<kParams, std::tuple<Args...>>;
  // The kinds of the parameters before the out one.
  template <std::size_t... I>
  static constexpr std::array<ParamKind, kMaxParams> Kinds(std::index_sequence<I...>) {
    return {Slot<std::tuple_element_t<I, std::tuple<Args...>>>::kKind...};
  }
  static constexpr std::array<ParamKind, kMaxParams> kKinds = Kinds(std::make_index_sequence<kParams>());
};

}  // namespace agent_call

// The operation behind pfnMember, callable through an Operation pointer.
template <auto pfnMember>
ZUVO_RESULT CallAgent(CCryptoAgent& agent, const Arguments& args, AgentOut& out) {
  return agent_call::Call(agent, pfnMember, args, out,
                          std::make_index_sequence<agent_call::Signature<decltype(pfnMember)>::kParams + 1>());
}

// The number and kinds of pfnMember's parameters, and whether it hands out a
// flag (otherwise a text).
template <auto pfnMember>
using OperationSignature = agent_call::Signature<decltype(pfnMember)>;
template <auto pfnMember>
inline constexpr bool kHandsOutFlag = std::is_same_v<typename OperationSignature<pfnMember>::Out, plat::VARIANT_BOOL&>;
