// The trace sink that stands in for the platform's event tracing: each event
// becomes one text line appended to a file. A controller enables it from
// outside, either through the global-logger settings of the registry hive
// (SYSTEM\CurrentControlSet\Control\Wmi\GlobalLogger: Start, FileName, and
// Flags/Level under the provider's GUID) or, for tests and manual runs,
// through VARNEL_TRACE_FILE (with VARNEL_TRACE_FLAGS, VARNEL_TRACE_LEVEL).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/EventTrace.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/core/linux/RegularFile.h"

namespace plat {
namespace {

constexpr DWORD kErrorWmiInstanceNotFound = 4201;
constexpr TRACEHANDLE kHandleTag = 0x5641524E00000000ULL;  // "VARN"

struct Sink {
  int fd;
  DWORD flags;
  BYTE level;
};

std::mutex g_sinksLock;
std::vector<Sink> g_sinks;

// The trace holds request texts: only a regular file of the user's, reached
// without a link and opened without waiting (a FIFO, a device or the
// messaging channel is refused), and readable by the user alone.
TRACEHANDLE OpenSink(const std::string& path, DWORD flags, BYTE level) {
  int fd = linux_impl::OpenRegularFile(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return 0;
  struct stat st{};
  // Descriptors 0 to 2 are the messaging channel, whatever file they hold.
  bool usable = fd >= 3 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
  for (int standard = 0; usable && standard < 3; ++standard) {
    struct stat channel{};
    usable = ::fstat(standard, &channel) != 0 || channel.st_dev != st.st_dev || channel.st_ino != st.st_ino;
  }
  if (!usable || ::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_sinksLock);
  g_sinks.push_back(Sink{fd, flags, level});
  return kHandleTag | g_sinks.size();
}

const Sink* FindSink(TRACEHANDLE h) {
  if ((h & 0xFFFFFFFF00000000ULL) != kHandleTag) return nullptr;
  std::size_t i = static_cast<std::size_t>(h & 0xFFFFFFFFu);
  std::lock_guard<std::mutex> lock(g_sinksLock);
  return (i >= 1 && i <= g_sinks.size()) ? &g_sinks[i - 1] : nullptr;
}

// The enable request a controller hands to the callback.
struct EnableRequest {
  TRACEHANDLE hLogger;
};

DWORD EnvNumber(const char* name, DWORD fallback) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != 0) ? static_cast<DWORD>(std::strtoul(v, nullptr, 0)) : fallback;
}

void AppendArg(std::string& line, const TraceArg& a) {
  switch (a.kind) {
    case TraceArgKind::Narrow:
      line.append(static_cast<const char*>(a.pData), a.cbData != 0 ? a.cbData - 1 : 0);
      break;
    case TraceArgKind::Wide: {
      std::u16string_view w(static_cast<const char16_t*>(a.pData), a.cbData >= 2 ? a.cbData / 2 - 1 : 0);
      line += U16ToUtf8(w);
      break;
    }
    case TraceArgKind::Int32: {
      std::int32_t v = 0;
      std::memcpy(&v, a.pData, sizeof v);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%d (0x%08x)", v, static_cast<std::uint32_t>(v));
      line += buf;
      break;
    }
  }
}

}  // namespace

DWORD RegisterTraceGuidsW(TraceControlCallback pfnCallback, void* pContext, const Guid* /*pControlGuid*/,
                          const Guid* /*pTraceGuid*/, TRACEHANDLE* phRegistration) {
  if (pfnCallback == nullptr || phRegistration == nullptr) return ERROR_INVALID_PARAMETER;
  *phRegistration = kHandleTag;
  // A logger already waiting for the provider enables it during registration.
  if (const char* path = std::getenv("VARNEL_TRACE_FILE"); path != nullptr && *path != 0) {
    EnableRequest req{OpenSink(path, EnvNumber("VARNEL_TRACE_FLAGS", 0xF),
                               static_cast<BYTE>(EnvNumber("VARNEL_TRACE_LEVEL", 5)))};
    if (req.hLogger != 0) pfnCallback(TRACE_ENABLE_REQUEST, pContext, nullptr, &req);
  }
  return ERROR_SUCCESS;
}

DWORD UnregisterTraceGuids(TRACEHANDLE /*hRegistration*/) { return ERROR_SUCCESS; }

TRACEHANDLE GetTraceLoggerHandle(void* pBuffer) {
  return pBuffer != nullptr ? static_cast<EnableRequest*>(pBuffer)->hLogger : 0;
}

BYTE GetTraceEnableLevel(TRACEHANDLE hLogger) {
  const Sink* s = FindSink(hLogger);
  return s != nullptr ? s->level : 0;
}

DWORD GetTraceEnableFlags(TRACEHANDLE hLogger) {
  const Sink* s = FindSink(hLogger);
  return s != nullptr ? s->flags : 0;
}

DWORD QueryTraceLogger(const char16_t* pszLoggerName, TRACEHANDLE* phLogger) {
  if (pszLoggerName == nullptr || phLogger == nullptr) return ERROR_INVALID_PARAMETER;
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Wmi\\";
  key += pszLoggerName;
  RegKey hKey;
  if (RegOpenKeyExW(HKeyLocalMachine(), key.c_str(), 0, KEY_READ_, hKey.put()) != ERROR_SUCCESS) {
    return kErrorWmiInstanceNotFound;
  }
  char16_t path[1024] = {};
  DWORD type = 0;
  DWORD size = sizeof path - sizeof(char16_t);
  if (RegQueryValueExW(hKey.get(), u"FileName", &type, reinterpret_cast<BYTE*>(path), &size) != ERROR_SUCCESS ||
      type != REG_SZ_) {
    return kErrorWmiInstanceNotFound;
  }
  // The flags and level come from the provider's own settings, read by the caller.
  TRACEHANDLE h = OpenSink(U16ToUtf8(path), 0, 0);
  if (h == 0) return ERROR_ACCESS_DENIED;
  *phLogger = h;
  return ERROR_SUCCESS;
}

void BindTraceMessageEntryPoints() {}

DWORD TraceMessage(TRACEHANDLE hLogger, DWORD /*dwMessageFlags*/, const Guid* pMessageGuid, WORD usNumber,
                   const TraceArg* pArgs, std::size_t cArgs) {
  const Sink* s = FindSink(hLogger);
  if (s == nullptr || pMessageGuid == nullptr) return ERROR_INVALID_HANDLE;
  auto now = std::chrono::system_clock::now();
  auto secs = std::chrono::system_clock::to_time_t(now);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  char head[160];
  std::snprintf(head, sizeof head,
                "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ %d %ld {%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x} %u\t",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(micros), static_cast<int>(::getpid()), static_cast<long>(::syscall(SYS_gettid)),
                pMessageGuid->Data1, pMessageGuid->Data2, pMessageGuid->Data3, pMessageGuid->Data4[0],
                pMessageGuid->Data4[1], pMessageGuid->Data4[2], pMessageGuid->Data4[3], pMessageGuid->Data4[4],
                pMessageGuid->Data4[5], pMessageGuid->Data4[6], pMessageGuid->Data4[7], usNumber);
  std::string args;
  for (std::size_t i = 0; i < cArgs; ++i) {
    if (i != 0) args += " | ";
    AppendArg(args, pArgs[i]);
  }
  // One event per line: line breaks and backslashes inside texts are escaped.
  std::string line = head;
  for (char c : args) {
    if (c == '\\') line += "\\\\";
    else if (c == '\n') line += "\\n";
    else if (c == '\r') line += "\\r";
    else line.push_back(c);
  }
  line.push_back('\n');
  // One write per event: O_APPEND keeps lines of several processes whole.
  return ::write(s->fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? ERROR_SUCCESS
                                                                                         : ERROR_CANTWRITE;
}

}  // namespace plat
