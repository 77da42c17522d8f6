/*
 * Pins down the text that renderCatalogue makes from a plan. One filled entry is compared whole,
 * while the other tests search for parts or measure lengths: left-out elements, values passed
 * through unescaped, padding to a size and deliberate damage. The positions for the damage are
 * looked up in an undamaged rendering of the same plan, so they follow the layout.
 */
#include "recgen/Catalogue.h"

#include <gtest/gtest.h>

using namespace recgen;

namespace {

// Puts characters that need escaping into a plain element and into an item, and padding spaces
// into an item type. The note holds a backslash and an n, two characters and not a line break.
CatalogueEntry sampleEntry()
{
    CatalogueEntry entry;
    entry.name = "080000.au";
    entry.date = "20261216";
    entry.time = "080000";
    entry.model = "VX-8";
    entry.dataOffset = "1024";
    entry.dataSize = "80000";
    entry.channelName = "Sales & Support";
    entry.number = "2125550101";
    entry.dir = "in";
    entry.items = {{"CID_NAME       :", "EMMA <Q>"}, {"NOTES:", "a\\nb"}};
    return entry;
}

} // namespace

TEST(Catalogue, TextOfOneEntry)
{
    CataloguePlan plan;
    plan.entries = {sampleEntry()};
    // Compared as one string, so element order, indentation and the final line end all count.
    // Escaping must not touch the padding spaces of the type.
    EXPECT_EQ(renderCatalogue(plan),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
              "<calls>\n"
              "<file>\n"
              "  <name>080000.au</name>\n"
              "  <date>20261216</date>\n"
              "  <time>080000</time>\n"
              "  <model>VX-8</model>\n"
              "  <data_offset>1024</data_offset>\n"
              "  <data_size>80000</data_size>\n"
              "  <channel_name>Sales &amp; Support</channel_name>\n"
              "  <number>2125550101</number>\n"
              "  <dir>in</dir>\n"
              "  <qel_ex_hdr version=\"2\">\n"
              "    <ex_entry><type>CID_NAME       :</type><data encoding=\"ascii\">EMMA &lt;Q&gt;</data></ex_entry>\n"
              "    <ex_entry><type>NOTES:</type><data encoding=\"ascii\">a\\nb</data></ex_entry>\n"
              "  </qel_ex_hdr>\n"
              "</file>\n"
              "</calls>\n");
}

TEST(Catalogue, OmittedElementsVerbatimValuesAndPackedItems)
{
    CatalogueEntry entry;
    entry.name = "x.au";
    // This text is escaped already. With verbatim set it must come out unchanged, where escaping
    // again would give &amp;amp;.
    entry.number = "555&amp;1234&amp;5";
    entry.verbatim = true;
    // Keeps the items on the line of their header element, with nothing between one item and the
    // next.
    entry.itemsBackToBack = true;
    entry.items = {{"INCOMING_CID", "1"}, {"CIDNAME", "B"}};
    CataloguePlan plan;
    plan.lead = "</file>";
    plan.entries = {entry};
    const std::string text = renderCatalogue(plan);
    EXPECT_NE(text.find("<calls>\n</file><file>\n  <name>x.au</name>\n  <number>555&amp;1234&amp;5</number>\n"
                        "  <qel_ex_hdr version=\"2\"><ex_entry><type>INCOMING_CID</type>"
                        "<data encoding=\"ascii\">1</data></ex_entry><ex_entry>"),
              std::string::npos)
        << text;
    // The date was left unset, so its element must be absent and not merely empty.
    EXPECT_EQ(text.find("<date>"), std::string::npos);
}

TEST(Catalogue, SizeAndDamage)
{
    CataloguePlan plan;
    plan.entries = {sampleEntry()};
    // Two neighbouring sizes show that padding is exact to the byte. The last nine characters are
    // </calls> and its line end, so the filler has to go before them.
    for (size_t size : {799u, 800u}) {
        plan.padTo = size;
        const std::string text = renderCatalogue(plan);
        EXPECT_EQ(text.size(), size);
        EXPECT_EQ(text.substr(text.size() - 9), "</calls>\n");
    }
    // Padding cannot shorten a text, so a size below the natural length must throw and not cut.
    plan.padTo = 100;
    EXPECT_THROW(renderCatalogue(plan), std::invalid_argument);

    // The size of 100 has to go first, or the next rendering would throw again.
    plan.padTo.reset();
    const std::string whole = renderCatalogue(plan);
    // The NUL must replace the < of <dir>. If it were inserted, the text behind it would shift and
    // the check on the last three characters would fail.
    plan.nulAt = whole.find("<dir>");
    plan.truncateTo = whole.find("</file>") + 3;
    const std::string damaged = renderCatalogue(plan);
    ASSERT_EQ(damaged.size(), *plan.truncateTo);
    EXPECT_EQ(damaged[*plan.nulAt], '\0');
    EXPECT_EQ(damaged.substr(damaged.size() - 3), "</f");
}
