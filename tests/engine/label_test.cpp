// Labels: fonts by file and by family (with the fallback), size from the rendered text and
// outline, re-rendering only on change.

#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/scene/label.h"

namespace {

using engine::Label;

// The length check comes first because the subtraction is unsigned and would wrap for a string
// shorter than the tail. Comparing only the tail keeps the font's install folder out of the tests.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Label, UnknownFamiliesAndFilesFallBackToDejaVuSansBold) {
    // The game names the family with a trailing blank; no such font is installed here.
    auto rounded = Label::create_with_system_font("2:00", "Arial Rounded MT Bold ", 50);
    EXPECT_TRUE(ends_with(rounded->font_path(), "DejaVuSans-Bold.ttf")) << rounded->font_path();
    EXPECT_GT(rounded->content_size().width, 0);

    // Blanks around a known family are ignored. The fallback is the bold face, whose path ends
    // differently, so this also shows that the fallback was not used.
    auto known = Label::create_with_system_font("2:00", "  DejaVu Sans ", 50);
    EXPECT_TRUE(ends_with(known->font_path(), "DejaVuSans.ttf")) << known->font_path();

    testing::internal::CaptureStderr();
    auto missing = Label::create_with_ttf("x", "no_such_font.ttf", 20);
    auto again = Label::create_with_ttf("y", "no_such_font.ttf", 20);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ends_with(missing->font_path(), "DejaVuSans-Bold.ttf"));
    EXPECT_NE(log.find("no_such_font.ttf"), std::string::npos);
    // The first and last positions agree only if the name occurs once. They would also agree if it
    // never occurred, which the check above rules out.
    EXPECT_EQ(log.find("no_such_font.ttf"), log.rfind("no_such_font.ttf"));  // one line only
    EXPECT_GT(again->content_size().width, 0);
}

TEST(Label, ContentSizeFollowsTextSizeAndOutline) {
    auto label = Label::create_with_system_font("1", "DejaVu Sans", 30);
    EXPECT_EQ(label->anchor_point(), engine::Vec2(0.5f, 0.5f));
    const auto one = label->content_size();
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 20);

    label->set_string("1:00");
    const auto longer = label->content_size();
    EXPECT_GT(longer.width, one.width);
    // The height comes from the line and not from the characters in it, so a longer text of one
    // line changes only the width.
    EXPECT_EQ(longer.height, one.height);

    label->enable_outline({0, 0, 0, 255}, 2);
    // An outline of 2 adds 2 on each side, so both width and height grow by 4.
    EXPECT_EQ(label->content_size().width, longer.width + 4);
    EXPECT_EQ(label->content_size().height, longer.height + 4);

    auto bigger = Label::create_with_system_font("1:00", "DejaVu Sans", 60);
    EXPECT_GT(bigger->content_size().height, longer.height);

    label->set_string("");
    EXPECT_EQ(label->content_size().width, 0);
    // An empty text leaves no picture at all, so whoever reads texture() has to expect null.
    EXPECT_EQ(label->texture(), nullptr);

    auto two_lines = Label::create_with_system_font("1\n2", "DejaVu Sans", 30);
    // The factor is 1.5 and not 2, so the test does not depend on the exact spacing between lines.
    EXPECT_GT(two_lines->content_size().height, one.height * 1.5f);
}

TEST(Label, RerendersOnlyWhenTextColourOrOutlineChange) {
    auto label = Label::create_with_system_font("0 / 16", "DejaVu Sans", 23);
    // Held, so a new rendering can never reuse the old one's address.
    const engine::Ptr<engine::Texture> first(label->texture());
    ASSERT_TRUE(first);
    label->set_string("0 / 16");
    label->set_text_color({255, 255, 255, 255});  // the default
    label->set_position(10, 10);
    label->set_color({255, 0, 0});  // node tint: applied when drawing
    // All four setters above must leave the very same texture in place: three repeat a value or
    // move the node, and the tint needs no new picture.
    EXPECT_EQ(label->texture(), first.get());

    label->set_text_color({0, 0, 255, 255});
    // Each new rendering is held too and compared with the one just before it, so every change has
    // to cause a rendering of its own.
    const engine::Ptr<engine::Texture> recoloured(label->texture());
    EXPECT_NE(recoloured.get(), first.get());
    label->enable_outline({0, 0, 0, 255}, 2);
    const engine::Ptr<engine::Texture> outlined(label->texture());
    EXPECT_NE(outlined.get(), recoloured.get());
    label->enable_outline({0, 0, 0, 255}, 2);
    EXPECT_EQ(label->texture(), outlined.get());
    label->set_string("1 / 16");
    EXPECT_NE(label->texture(), outlined.get());
}

}  // namespace
