/*
 * Provides the fixture for tests of the global data: set-up frees the arrays and restores limits
 * and method settings, and tear-down frees what the test allocated. Static helpers store registry
 * values and read texts back, so a test can prepare settings and check what was saved.
 */
#pragma once
// Puts the global data model back to its start state around a test.
#include <gtest/gtest.h>

#include "data/datei.h"
#include "data/globals.h"
#include "platform/registry.h"
#include "platform/testing/recording_ui_services.h"

class DataModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    CMuster::FreeData();
    g_nMaxDataVectors = kDefaultMaxDataVectors;
    g_nMaxPatterns = kDefaultMaxPatterns;
    g_nChannels = kDefaultChannels;
    g_nMaxSubstances = kDefaultMaxSubstances;
    g_nMaxResults = kDefaultMaxResults;
    g_nWinVersion = 0;
    g_Method.m_nSections = 0x7F;
    // Assigning a whole new object also resets the method fields that an earlier test may have
    // changed, not just m_nSections.
    CMethodParams fresh;
    fresh.m_nSections = 0x7F;
    g_Method = fresh;
  }
  void TearDown() override { CMuster::FreeData(); }

  // Writes a value straight into one root.
  static void Put(HKEY root, const std::string& path, const std::string& name, DWORD type,
                  const void* data, DWORD size) {
    HKEY key = nullptr;
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void PutText(HKEY root, const std::string& path, const std::string& name, const std::string& text) {
    // The stored size counts the terminating zero, as REG_SZ expects: "abc" takes 4 bytes.
    Put(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }
  // The text stored under the user root, or "<none>".
  static std::string UserText(const std::string& path, const std::string& name) {
    HKEY key = nullptr;
    // A missing key and an unreadable value give the same marker, which keeps both apart from a
    // stored empty text.
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
    std::string text;
    LONG r = CDatei::GetRegValue(key, name.c_str(), text, 0);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? text : "<none>";
  }

  velmora::testing::RecordingUiServices ui;
};
