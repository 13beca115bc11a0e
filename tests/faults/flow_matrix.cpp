// The update service run whole, as its caller runs it, against a host, a
// proxy or a local state that misbehaves. Each row reports the exit status,
// whether the installer started, what the installer's path holds afterwards
// and whatever else its scenario puts at risk.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/file_md5.h"
#include "owners/scoped_win.h"
#include "fault_rows.h"
#include "flow_driver.h"
#include "test_paths.h"

namespace {

using faults::Exists;

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\ORVANE\\ZumiPictavoEx\\Updatesetting";
constexpr wchar_t kIgnoreValue[] = L"IgnoreMD5Value";
constexpr wchar_t kInternetKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Reported as Windows XP, the service asks nothing and starts the installer
// itself: no row waits on a dialog.
constexpr wchar_t kAppDefaultsKey[] = L"Software\\Wine\\AppDefaults\\ZumiPictavoUpdateSvr.exe";
constexpr DWORD kRunLimitMs = 60000;

enum class Engine { kNone, kCore };
enum class Proxy { kHost, kClosedPort, kTinyproxy, kTinyproxyWrongCredentials, kTinyproxyDenying };
enum class Local {
  kPlain,
  kIgnoreAsDword,
  kIgnoreAsBinary,
  kIgnoreUnterminated,
  kIgnoreOddLength,
  kIgnoreOverLong,
  kTempReadOnly,
  kTargetLocked,
  kTargetChanged,
  kTwoInstances,
  kThreeInstances,
};

struct FlowRow {
  const char* name;
  const char* path;  // on the maker's update host
  Engine engine;
  Proxy proxy;
  Local local;
};

const FlowRow kFlowRows[] = {
    {"net_plain", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kHost, Local::kPlain},
    {"net_stall", "stall", Engine::kCore, Proxy::kHost, Local::kPlain},
    {"net_truncate", "truncate", Engine::kCore, Proxy::kHost, Local::kPlain},
    {"net_reset", "reset", Engine::kCore, Proxy::kHost, Local::kPlain},
    {"net_truncate_no_ranges", "truncate-no-ranges", Engine::kCore, Proxy::kHost, Local::kPlain},
    {"net_reset_no_ranges", "reset-no-ranges", Engine::kCore, Proxy::kHost, Local::kPlain},
    {"net_reset_every_try", "reset-every-try", Engine::kCore, Proxy::kHost, Local::kPlain},
    {"net_redirect_loop", "loop", Engine::kCore, Proxy::kHost, Local::kPlain},
    {"net_over_limit", "big", Engine::kCore, Proxy::kHost, Local::kPlain},
    {"net_404", "404", Engine::kCore, Proxy::kHost, Local::kPlain},
    {"net_500", "500", Engine::kCore, Proxy::kHost, Local::kPlain},
    {"proxy_refuses", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kTinyproxyDenying,
     Local::kPlain},
    {"proxy_wrong_credentials", "ZumiPhotoUpload.exe", Engine::kCore,
     Proxy::kTinyproxyWrongCredentials, Local::kPlain},
    {"proxy_down", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kClosedPort, Local::kPlain},
    {"reg_wrong_type_dword", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kHost,
     Local::kIgnoreAsDword},
    {"reg_wrong_type_binary", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kHost,
     Local::kIgnoreAsBinary},
    {"reg_no_terminator", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kHost,
     Local::kIgnoreUnterminated},
    {"reg_odd_length", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kHost, Local::kIgnoreOddLength},
    {"reg_over_long", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kHost, Local::kIgnoreOverLong},
    {"temp_read_only", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kHost, Local::kTempReadOnly},
    {"installer_locked", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kHost, Local::kTargetLocked},
    {"installer_changed", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kHost,
     Local::kTargetChanged},
    {"two_instances", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kHost, Local::kTwoInstances},
    {"three_instances", "ZumiPhotoUpload.exe", Engine::kCore, Proxy::kHost, Local::kThreeInstances},
};

// The temporary folder the matrix started with; a row may point TMP elsewhere.
const std::wstring& TempDir() { return testsupport::StartupTempDir(); }

std::wstring Target(const std::wstring& dir = TempDir()) { return dir + L"ZumiPhotoUpload.exe"; }
std::wstring Marker(const std::wstring& dir = TempDir()) { return Target(dir) + L".started"; }
std::wstring InstallerPath() { return faults::UnixToWindows(faults::Env("ZP_FAULT_INSTALLER")); }
std::string InstallerDigest() { return GetFileMd5(InstallerPath()); }

void RemoveFile(const std::wstring& path) {
  faults::WaitUntil([&] { return !Exists(path) || DeleteFileW(path.c_str()); }, 5000);
}

void SetString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
  RegSetKeyValueW(root, key, name, REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void SetSystemProxy(const std::wstring& server) {
  DWORD enable = server.empty() ? 0 : 1;
  RegSetKeyValueW(HKEY_CURRENT_USER, kInternetKey, L"ProxyEnable", REG_DWORD, &enable,
                  sizeof enable);
  if (server.empty())
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kInternetKey, L"ProxyServer");
  else
    SetString(HKEY_CURRENT_USER, kInternetKey, L"ProxyServer", server);
}

// The stored ignore value in its raw form: type and bytes.
struct RawValue {
  bool present = false;
  DWORD type = 0;
  std::string bytes;
  bool operator==(const RawValue& other) const {
    return present == other.present && type == other.type && bytes == other.bytes;
  }
};

RawValue ReadRawIgnore() {
  RawValue value;
  BYTE buffer[4096];
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, kIgnoreValue, RRF_RT_ANY | RRF_NOEXPAND,
                   &value.type, buffer, &size) != ERROR_SUCCESS)
    return value;
  value.present = true;
  value.bytes.assign(reinterpret_cast<char*>(buffer), size);
  return value;
}

void WriteRawIgnore(DWORD type, const void* data, DWORD size) {
  RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, kIgnoreValue, type, data, size);
}

// Each malformed form holds the digest the run is given, so a reader that
// took it for the ignore value would skip the update.
void PlantIgnoreValue(Local local, const std::wstring& digest) {
  const DWORD textBytes = static_cast<DWORD>(digest.size() * sizeof(wchar_t));
  switch (local) {
    case Local::kIgnoreAsDword: {
      DWORD number = 0x12345678;
      WriteRawIgnore(REG_DWORD, &number, sizeof number);
      break;
    }
    case Local::kIgnoreAsBinary:
      WriteRawIgnore(REG_BINARY, digest.c_str(), textBytes + sizeof(wchar_t));
      break;
    case Local::kIgnoreUnterminated: {
      // The registry completes a string whose terminator follows the data;
      // here a letter follows it.
      const std::wstring followed = digest + L"X";
      WriteRawIgnore(REG_SZ, followed.c_str(), textBytes);
      break;
    }
    case Local::kIgnoreOddLength:
      WriteRawIgnore(REG_SZ, digest.c_str(), textBytes + 1);
      break;
    case Local::kIgnoreOverLong: {
      const std::wstring longer = digest + std::wstring(600, L'x');
      WriteRawIgnore(REG_SZ, longer.c_str(),
                     static_cast<DWORD>((longer.size() + 1) * sizeof(wchar_t)));
      break;
    }
    default:
      break;
  }
}

// Ends every engine server and update service a row may have left running
// in this prefix.
void EndStrayServers() {
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) return;
  PROCESSENTRY32W entry = {sizeof(entry)};
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (_wcsicmp(entry.szExeFile, L"Orvanedl.exe") != 0 &&
        _wcsicmp(entry.szExeFile, L"ZumiPictavoUpdateSvr.exe") != 0)
      continue;
    ScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (process.IsValid() && TerminateProcess(process.Get(), 1))
      WaitForSingleObject(process.Get(), 5000);
  }
}

void ResetState() {
  EndStrayServers();
  for (const wchar_t* name :
       {L"ZumiPhotoUpload.exe.started", L"ZumiPhotoUpload.exe", L"brimcore.dll", L"Orvanedl.exe"})
    RemoveFile(TempDir() + name);
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey, kIgnoreValue);
  SetString(HKEY_CURRENT_USER, kAppDefaultsKey, L"Version", L"winxp");
  SetSystemProxy(L"");
}

void CleanUp() {
  ResetState();
  RegDeleteKeyW(HKEY_CURRENT_USER, kAppDefaultsKey);
}

std::wstring ProxyFor(Proxy proxy) {
  const std::string auth = faults::Env("ZP_FAULT_TINYPROXY_AUTH_PORT");
  switch (proxy) {
    case Proxy::kHost:
      return L"127.0.0.1:" + faults::Wide(faults::Env("ZP_FAULT_PORT"));
    case Proxy::kClosedPort:
      return L"127.0.0.1:1";
    case Proxy::kTinyproxy:
      return L"127.0.0.1:" + faults::Wide(faults::Env("ZP_FAULT_TINYPROXY_PORT"));
    case Proxy::kTinyproxyWrongCredentials:
      return L"http://agent:wrong@127.0.0.1:" + faults::Wide(auth);
    case Proxy::kTinyproxyDenying:
      return L"127.0.0.1:" + faults::Wide(faults::Env("ZP_FAULT_TINYPROXY_DENY_PORT"));
  }
  return L"";
}

class FlowProcess : public flowdriver::FlowProcess {
 public:
  explicit FlowProcess(const std::wstring& params)
      : flowdriver::FlowProcess(testsupport::BinaryPath(L"ZumiPictavoUpdateSvr.exe"), params) {}
};

// The upload control's mutex: the control runs from construction until
// Release (or the end of the object).
class ControlMutex {
 public:
  ControlMutex() : m_mutex(CreateMutexW(nullptr, TRUE, L"ZumiPictavoEx")) {}
  ~ControlMutex() { Release(); }
  void Release() {
    if (m_mutex.IsValid()) ReleaseMutex(m_mutex.Get());
    m_mutex.Reset();
  }

 private:
  ScopedHandle m_mutex;
};

std::string ExitWord(int code) { return code == 99 ? "exit=hang" : "exit=" + std::to_string(code); }

// What the installer's path holds: nothing, the served installer, or else.
std::string TargetWord(const std::wstring& dir, const std::string& digest) {
  if (!Exists(Target(dir))) return "target=none";
  return GetFileMd5(Target(dir)) == digest ? "target=installer" : "target=other";
}

std::string StartedWord(int code, const std::wstring& dir) {
  // The installer stand-in writes its marker a moment after it starts.
  const bool started = faults::WaitUntil([&] { return Exists(Marker(dir)); }, code == 0 ? 3000 : 0);
  return started ? "started=1" : "started=0";
}

// Tries to rewrite, delete and rename the verified installer while the
// service waits for the control; "change=refused" when all three fail.
std::string TryToChange(const std::wstring& target) {
  ScopedHandle writer(CreateFileW(target.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  const bool written = writer.IsValid();
  DWORD done = 0;
  if (written) WriteFile(writer.Get(), "MZ changed", 10, &done, nullptr);
  writer.Reset();
  const std::wstring moved = target + L".moved";
  const bool renamed = MoveFileW(target.c_str(), moved.c_str()) != FALSE;
  if (renamed) MoveFileW(moved.c_str(), target.c_str());
  const bool deleted = DeleteFileW(target.c_str()) != FALSE;
  return written || renamed || deleted ? "change=allowed" : "change=refused";
}

// Several services at once while the control runs: all but one end at
// once; the one left goes on when the control ends.
std::string RunInstances(const std::wstring& params, size_t count) {
  ControlMutex control;
  std::vector<std::unique_ptr<FlowProcess>> flows;
  for (size_t i = 0; i < count; ++i) flows.push_back(std::make_unique<FlowProcess>(params));
  auto ended = [&] {
    size_t n = 0;
    for (auto& flow : flows) n += flow->Running() ? 0 : 1;
    return n;
  };
  faults::WaitUntil([&] { return ended() >= count - 1; }, 30000);
  // The one left must still be waiting for the control.
  faults::WaitUntil([&] { return Exists(Target()); }, 30000);
  Sleep(1000);
  const size_t endedBeforeRelease = ended();
  control.Release();
  std::vector<int> codes;
  for (auto& flow : flows) {
    codes.push_back(flow->Wait(kRunLimitMs));
    faults::RemoveEngineReports(flow->Pid());
  }
  std::sort(codes.begin(), codes.end());
  std::string words = "exits=";
  for (size_t i = 0; i < codes.size(); ++i)
    words += (i ? "," : "") + (codes[i] == 99 ? std::string("hang") : std::to_string(codes[i]));
  words += " waiting=" + std::to_string(count - endedBeforeRelease);
  return words + " " + StartedWord(codes.back() == 0 ? 0 : 1, TempDir());
}

// Whatever a finished run left that it must not: its single-instance mutex
// or a process of its own; empty when nothing.
std::string LeftoverWords() {
  std::string words;
  if (ScopedHandle(OpenMutexW(SYNCHRONIZE, FALSE, L"ZumiPictavoEx_UpdateDeamon")).IsValid())
    words += " mutex=left";
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) return words;
  PROCESSENTRY32W entry = {sizeof(entry)};
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry))
    if (_wcsicmp(entry.szExeFile, L"ZumiPictavoUpdateSvr.exe") == 0) words += " process=left";
  return words;
}

std::string RunFlow(const FlowRow& row) {
  ResetState();
  const std::string digest = InstallerDigest();
  if (digest.size() != 32) return "setup=no-installer";
  std::wstring dir = TempDir();
  if (row.local == Local::kTempReadOnly) {
    // faults.sh made this folder unwritable, with the engine's core inside.
    dir = faults::UnixToWindows(faults::Env("ZP_FAULT_READONLY_TEMP")) + L"\\";
    if (faults::Env("ZP_FAULT_READONLY_TEMP").empty()) return "setup=no-readonly-folder";
    SetEnvironmentVariableW(L"TMP", dir.c_str());
    SetEnvironmentVariableW(L"TEMP", dir.c_str());
  } else if (row.engine == Engine::kCore &&
             !CopyFileW(testsupport::BinaryPath(L"brimcore.dll").c_str(),
                        (dir + L"brimcore.dll").c_str(), FALSE)) {
    return "setup=no-engine";
  }
  const std::wstring proxy = ProxyFor(row.proxy);
  if (proxy.back() == L':') return "setup=no-tinyproxy";
  SetSystemProxy(proxy);
  const std::wstring wideDigest = faults::Wide(digest);
  PlantIgnoreValue(row.local, wideDigest);
  const RawValue storedBefore = ReadRawIgnore();
  const std::wstring params =
      L"http://update.orvane.com/" + faults::Wide(row.path) + L"|" + wideDigest + L"|x|Hello|0";

  if (row.local == Local::kTwoInstances) return RunInstances(params, 2) + LeftoverWords();
  if (row.local == Local::kThreeInstances) return RunInstances(params, 3) + LeftoverWords();

  std::string extra;
  ScopedHandle locked;
  const std::string earlier = "an earlier installer, still in use";
  if (row.local == Local::kTargetLocked) {
    faults::WriteFileBytes(Target(dir), earlier);
    locked.Reset(CreateFileW(Target(dir).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr));
  }
  std::unique_ptr<ControlMutex> control;
  if (row.local == Local::kTargetChanged) control = std::make_unique<ControlMutex>();

  const DWORD started = GetTickCount();
  FlowProcess flow(params);
  if (!flow.Started()) return "setup=not-started";
  if (control) {
    // Verified and waiting for the control: the file is whole by then.
    faults::WaitUntil([&] { return GetFileMd5(Target(dir)) == digest || !flow.Running(); },
                      kRunLimitMs);
    Sleep(2000);
    extra += " " + TryToChange(Target(dir));
    control->Release();
  }
  const int code = flow.Wait(kRunLimitMs);
  faults::RemoveEngineReports(flow.Pid());
  const DWORD seconds = (GetTickCount() - started) / 1000;
  if (locked.IsValid()) {
    locked.Reset();
    extra += faults::ReadFileBytes(Target(dir)) == earlier ? " earlier=kept" : " earlier=lost";
  }
  if (row.local >= Local::kIgnoreAsDword && row.local <= Local::kIgnoreOverLong)
    extra += ReadRawIgnore() == storedBefore ? " reg=kept" : " reg=changed";
  std::string words = ExitWord(code) + " " + StartedWord(code, dir);
  if (row.local != Local::kTargetLocked) words += " " + TargetWord(dir, digest);
  std::fprintf(stderr, "%s: %lu s\n", row.name, static_cast<unsigned long>(seconds));
  return words + extra + LeftoverWords();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<faults::Row> rows;
  for (const FlowRow& row : kFlowRows)
    rows.push_back({row.name, [&row] {
                      std::string observed = RunFlow(row);
                      CleanUp();
                      return observed;
                    }});
  return faults::RunRows(rows, argc, argv);
}
