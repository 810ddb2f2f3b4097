// The device preset table: the rows the code names by constant, values the window can apply,
// and edit lines that a preset can fill.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "terminal/DevicePresets.h"

namespace {

TEST(DevicePresets, NamedRowsAreTheDevicesTheyName)
{
    const struct {
        int index;
        const char* name;
    } cases[] = {{kRazeDevice, "RAZe"}, {kDdkDevice, "DSfG-DFÜ, DDK"}, {kCardReaderDevice, "CardReader"}};
    for (const auto& c : cases)
        EXPECT_STREQ(kDevicePresets[c.index].Name, c.name);
}

TEST(DevicePresets, EveryRowHoldsValuesTheWindowCanApply)
{
    std::set<std::string> names;
    int hart = 0, fup = 0;
    for (int i = 0; i < kDeviceCount; ++i) {
        const DevicePreset& p = kDevicePresets[i];
        SCOPED_TRACE(p.Name);
        EXPECT_TRUE(names.insert(p.Name).second) << "names tell the rows apart";
        EXPECT_NE(p.Baud, brDefault);
        EXPECT_LT(p.Baud, brCustom) << "a preset names a standard rate";
        EXPECT_GE(p.Flow, 0);
        EXPECT_LE(p.Flow, 2);
        EXPECT_GE(p.CheckMode, -1);
        EXPECT_LE(p.CheckMode, 6);
        EXPECT_GE(p.MonitorMode, -1);
        EXPECT_LE(p.MonitorMode, 4);
        EXPECT_FALSE(p.Fup && p.Hart);
        hart += p.Hart;
        fup += p.Fup;
        // Text and tail are only written into a line the preset starts; a hex line takes no text.
        ASSERT_NE(p.EditText, nullptr);
        ASSERT_NE(p.EditTail, nullptr);
        if (!p.NewEditLine) {
            EXPECT_STREQ(p.EditText, "");
            EXPECT_STREQ(p.EditTail, "");
            EXPECT_FALSE(p.HexEdit);
        }
        if (p.HexEdit) {
            EXPECT_STREQ(p.EditText, "");
            EXPECT_STREQ(p.EditTail, "");
        }
        // A line preset with a text is sent by the button, not by Enter.
        if (*p.EditText) {
            EXPECT_FALSE(p.CrTrans);
        }
    }
    EXPECT_EQ(hart, 1);
    EXPECT_EQ(fup, 1);
}

} // namespace
