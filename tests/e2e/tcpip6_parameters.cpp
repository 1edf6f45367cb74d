/*
 * Changes one registry value for a test and restores it from a small text file. The constructor
 * replays any leftover file, records the present state in a new one, and only then writes the
 * requested state. PutBack, which runs before the first test, in each constructor and in the
 * destructor, copies the file's contents to the registry and deletes the file.
 */
#include "tcpip6_parameters.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "win/handles.h"

namespace e2e {
namespace {

using State = Tcpip6Parameters::State;

struct Saved {
  State state;
  DWORD value;
};

constexpr wchar_t kSavedFile[] = L"C:\\vdtest_tcpip6_saved.txt";

// A value of another type counts as none: the updater reads only a DWORD.
Saved Read() {
  win::RegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTcpip6Parameters, 0, KEY_READ, key.put()) !=
      ERROR_SUCCESS)
    return {State::kNoKey, 0};
  DWORD value = 0, size = sizeof value, type = 0;
  if (::RegQueryValueExW(key.get(), L"DisabledComponents", nullptr, &type,
                         reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD)
    return {State::kNoValue, 0};
  return {State::kDword, value};
}

// Only the key and the one value are touched; the service key goes only
// when nothing else is left in it.
void Write(State state, DWORD value) {
  if (state == State::kNoKey) {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTcpip6Parameters);
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTcpip6Parameters);
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Tcpip6");
    return;
  }
  // RegCreateKeyExW opens an existing key or makes a new one, so kNoValue ends with the key
  // present and only the value gone.
  win::RegKey key;
  ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTcpip6Parameters, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    key.put(), nullptr);
  if (state == State::kDword)
    ::RegSetValueExW(key.get(), L"DisabledComponents", 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&value), sizeof value);
  else
    ::RegDeleteValueW(key.get(), L"DisabledComponents");
}

std::optional<Saved> ReadSavedFile() {
  FILE* file = ::_wfopen(kSavedFile, L"r");
  if (!file) return std::nullopt;
  int state = -1;
  unsigned long value = 0;
  // The range check keeps the cast within State's three values: "2 255" gives kDword with 255,
  // while "3 0" or an empty file gives nullopt.
  const bool read = std::fscanf(file, "%d %lu", &state, &value) == 2 && state >= 0 && state <= 2;
  std::fclose(file);
  if (!read) return std::nullopt;
  return Saved{static_cast<State>(state), static_cast<DWORD>(value)};
}

// Before the first test: a killed run's change does not outlive it.
class PutBackFirst : public ::testing::Environment {
 public:
  void SetUp() override { Tcpip6Parameters::PutBack(); }
};
::testing::Environment* const kPutBackFirst = ::testing::AddGlobalTestEnvironment(new PutBackFirst);

}  // namespace

Tcpip6Parameters::Tcpip6Parameters(State state, DWORD value) {
  // A leftover file holds the real original, so it must be replayed before Read, or the earlier
  // run's test value would be saved as the original.
  PutBack();
  const Saved before = Read();
  FILE* file = ::_wfopen(kSavedFile, L"w");
  // Thrown before Write, so the requested state is never set without a saved copy.
  if (!file) throw std::runtime_error("cannot keep the IPv6 switch's value before the test");
  std::fprintf(file, "%d %lu\n", static_cast<int>(before.state),
               static_cast<unsigned long>(before.value));
  std::fclose(file);
  Write(state, value);
}

std::optional<DWORD> Tcpip6Parameters::Value() {
  const Saved now = Read();
  if (now.state != State::kDword) return std::nullopt;
  return now.value;
}

void Tcpip6Parameters::PutBack() {
  const std::optional<Saved> saved = ReadSavedFile();
  // With no saved file the registry is left alone, so a repeated call changes nothing.
  if (saved) Write(saved->state, saved->value);
  ::DeleteFileW(kSavedFile);
}

}  // namespace e2e
