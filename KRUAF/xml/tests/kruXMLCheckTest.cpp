/*
 * Checks KRU_CHECK_HR, which passes success codes silently and asks in a message box what to do
 * about a failed one. ScriptedBoxes gives the answers and keeps the texts, so a test can compare
 * the box with the exception that follows.
 */
#include "XmlTestFixture.h"
#include "foundation/kruCoreExceptions.h"
#include "xml/kruXMLCheck.h"
#include "xml/kruXMLDOM.h"

using namespace Nkruaf;
using xmltest::ScriptedBoxes;

TEST(XMLResultCheck, AnswersDecide)
{
    ScriptedBoxes boxes;
    EXPECT_TRUE(KRU_CHECK_HR(win32::S_FALSE));
    EXPECT_TRUE(boxes.texts.empty());

    // No lets the call go on with false, while Yes and Cancel both raise.
    const struct {
        int answer;
        bool throws;
    } cases[] = {{win32::IDYES, true}, {win32::IDNO, false}, {win32::IDCANCEL, true}};
    for (const auto& c : cases) {
        boxes.answers.push_back(c.answer);
        int line = 0;
        try {
            // Must stay directly above the checked call, since the box names that call's line.
            line = __LINE__ + 1;
            const bool result = KRU_CHECK_HR(win32::E_INVALIDARG);
            EXPECT_FALSE(c.throws);
            EXPECT_FALSE(result);
        } catch (const EKRUException& e) {
            EXPECT_TRUE(c.throws);
            EXPECT_EQ(e.Message, rtl::UnicodeString(boxes.texts.back()));
        }
        const std::u16string text = boxes.texts.back();
        // Found at position 0, so the text has to begin with this.
        EXPECT_EQ(text.rfind(u"win32::E_INVALIDARG\r\nThe parameter is incorrect.\r\n", 0), 0u) << rtl::UnicodeString(text).ToUtf8();
        EXPECT_NE(text.find(u"kruXMLCheckTest.cpp:" + rtl::IntToStr(line).str()), std::u16string::npos);
        EXPECT_NE(text.find(u"Press [Y]es to terminate,[N]o to continue and [C]ancel to Debug"), std::u16string::npos);
        EXPECT_EQ(boxes.captions.back(), u"HRCHECK: ");
        EXPECT_EQ(boxes.types.back(), win32::MB_YESNOCANCEL | win32::MB_TASKMODAL);
    }
}

// No script is installed here, so the default answer must raise.
TEST(XMLResultCheck, HeadlessDefaultRaises)
{
    EXPECT_THROW(KRU_CHECK_HR(win32::E_FAIL), EKRUException);
}

TEST(XMLResultCheck, UnboundWrapperIsAFailedCall)
{
    ScriptedBoxes boxes;
    // One No for each of the three failing calls below; IsBound asks nothing.
    boxes.answers = {win32::IDNO, win32::IDNO, win32::IDNO};
    TKRUXMLDOMNode node;
    EXPECT_FALSE(node.IsBound());
    EXPECT_TRUE(node.GetNodeName().IsEmpty());
    node.SetText(WideString(u"x"));
    EXPECT_FALSE(node.FirstChild());
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_NE(boxes.texts[0].find(u"get_nodeName"), std::u16string::npos);
}
