// A library image attached as the loader would attach it, on an empty
// in-memory registry, with helpers that read the registry back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EmbeddedResources.h"
#include "Exports.h"
#include "Platform.h"
#include "RegKey.h"

// The registry and the hidden procedures live outside this object and are shared by the tests in
// the process, so they are put back around every test. A test that needs the library's exports
// calls Attach first; TearDown does the matching detach.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { NativeRegistryReset(); }
  void TearDown() override {
    Detach();
    NativeHideProc(nullptr, nullptr);
    NativeRegistryReset();
  }

  // Maps the library at path with resources and runs its attach step.
  void Attach(const std::string& path, std::vector<NativeResource> resources = AllResources()) {
    // An image attached earlier goes first: it was loaded with a pointer into m_resources, which
    // the next line replaces.
    Detach();
    m_resources = std::move(resources);
    m_image = NativeLoadImage(path.c_str(), m_resources.data(), m_resources.size());
    DllMain(m_image, DLL_PROCESS_ATTACH, nullptr);
  }
  // Does nothing without an image, and clears the handle afterwards, so Attach and TearDown can
  // both call it without checking.
  void Detach() {
    if (m_image == nullptr) return;
    DllMain(m_image, DLL_PROCESS_DETACH, nullptr);
    NativeUnloadImage(m_image);
    m_image = nullptr;
  }

  // Returns a fresh copy of the entries, so a test can filter them without changing the global
  // table. The data pointers still refer to the same bytes.
  static std::vector<NativeResource> AllResources() {
    return std::vector<NativeResource>(g_corvaneResources, g_corvaneResources + g_corvaneResourceCount);
  }
  static std::vector<NativeResource> ResourcesWithout(const char* type) {
    std::vector<NativeResource> kept;
    for (const NativeResource& r : AllResources()) {
      if (std::string(r.type) != type) kept.push_back(r);
    }
    return kept;
  }

  // The classes root, or a key under it, as .reg text.
  static std::string Dump(const char* subKey = nullptr) {
    return NativeRegistryDump(HKEY_CLASSES_ROOT, subKey);
  }
  // Opening never creates a key, so asking does not alter a later dump.
  static bool KeyExists(const std::string& path) {
    CRegKey key;
    return RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
  }
  // A string value, or "<missing>".
  static std::string Value(const std::string& path, const char* name) {
    CRegKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) {
      return "<missing>";
    }
    char data[1024];
    DWORD size = sizeof data, type = 0;
    const LONG status = RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    // A value of another type, an empty one or one longer than the buffer also reads as
    // "<missing>".
    if (status != ERROR_SUCCESS || type != REG_SZ || size == 0) return "<missing>";
    // The stored size counts the terminator: "1.0" has size 4 and gives 3 characters.
    return std::string(data, size - 1);
  }
  // Creates missing parent keys too. A null name writes the default value, and a null name with
  // empty data creates just the key. A failed ASSERT leaves this helper only, not the test that
  // called it.
  static void Write(const std::string& path, const char* name, const std::string& data) {
    CRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, key.Out(), nullptr));
    if (name != nullptr || !data.empty()) {
      ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.Get(), name, 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(data.c_str()),
                                              static_cast<DWORD>(data.size() + 1)));
    }
  }

 private:
  HMODULE m_image = nullptr;
  // Kept as a member so that the pointer given to NativeLoadImage stays valid while the image is
  // attached.
  std::vector<NativeResource> m_resources;
};
