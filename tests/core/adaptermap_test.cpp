// The parameter blocks of the adapter map against what the models pack.
#include "buttons/Buttonctrl.h"
#include "chip/AdapterMap.h"
#include "controller/Ctrlctrl.h"
#include "curves/Axisctrl.h"
#include "hexbuffer/Tovohex.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

namespace {

using AdapterMap::Parameter;
using AdapterMap::ParameterBlocks;

TEST(ParameterBlocks, FollowOneAnotherWithoutOverlapInsideTheArea) {
    const Parameter order[] = {Parameter::AxisX1,    Parameter::AxisY1,  Parameter::AxisY2,
                               Parameter::AxisX2,    Parameter::Buttons, Parameter::ButtonModes,
                               Parameter::Controller};
    ASSERT_EQ(std::size(order), ParameterBlocks.size());
    for (std::size_t i = 0; i < ParameterBlocks.size(); ++i)
        EXPECT_EQ(ParameterBlocks[i].What, order[i]) << ParameterBlocks[i].Name;
    EXPECT_EQ(AdapterMap::ParameterAreaFirst, 0x1700);
    EXPECT_EQ(AdapterMap::ParameterAreaLast, 0x1B20);
    for (std::size_t i = 0; i < ParameterBlocks.size(); ++i) {
        const auto& block = ParameterBlocks[i];
        EXPECT_GT(block.Size, 0) << block.Name;
        EXPECT_GE(block.Address, AdapterMap::ParameterAreaFirst) << block.Name;
        EXPECT_LE(block.Address + block.Size - 1, AdapterMap::ParameterAreaLast) << block.Name;
        // In address order: Y2's table lies below X2's, and a run writes it first.
        if (i > 0) {
            EXPECT_GE(block.Address, ParameterBlocks[i - 1].Address + ParameterBlocks[i - 1].Size)
                << block.Name;
        }
    }
    EXPECT_EQ(ParameterBlocks[5].Address, ParameterBlocks[4].Address + ParameterBlocks[4].Size)
        << "the button modes follow the map: one block of the run";
}

// Marks in bytes which addresses the lines in use of buffer cover.
std::vector<bool> Covered(const TovoHex& buffer) {
    std::vector<bool> covered(0x10000);
    for (std::size_t i = 0; i < buffer.LinesInUse(); ++i)
        for (int k = 0; k < buffer[i].ByteCount; ++k)
            covered[static_cast<std::size_t>(buffer[i].Address + k)] = true;
    return covered;
}

// Each model, packed from its block's address, fills exactly its blocks:
// the table's sizes are the ones the models write.
TEST(ParameterBlocks, AreWhatEachModelPacks) {
    const auto buffer = std::make_unique<TovoHex>();
    const AxisCtrl axis{1};
    const ButtonCtrl buttons;
    const CtrlCtrl controller;
    for (const auto& block : ParameterBlocks) {
        if (block.What == Parameter::ButtonModes)
            continue; // packed with the button map
        buffer->Clear();
        if (block.AxisTable())
            axis.Pack(block.Address, *buffer);
        else if (block.What == Parameter::Buttons)
            buttons.Pack(block.Address, *buffer);
        else
            controller.Pack(block.Address, *buffer);
        std::vector<bool> expected(0x10000);
        for (const auto& other : ParameterBlocks) {
            const bool mine = &other == &block ||
                              (block.What == Parameter::Buttons && other.What == Parameter::ButtonModes);
            for (int k = 0; mine && k < other.Size; ++k)
                expected[static_cast<std::size_t>(other.Address + k)] = true;
        }
        EXPECT_EQ(Covered(*buffer), expected) << block.Name;
    }
}

} // namespace
