/*
 * Tests the wrappers for documents, nodes, schemas and SAX against the platform's XML classes.
 * Most tests load a short text, work on it through the wrappers and compare the XML that comes
 * out. Where the real classes cannot be made to misbehave, fakes take their place in the class
 * table for the length of a test: factories that refuse, or a ScriptedDocument with a chosen
 * loading state or save result. Unless a test sets up ScriptedBoxes, a failed result check raises,
 * so unexpected failures do not pass unseen.
 */
#include "ScriptedDocument.h"
#include "XmlTestFixture.h"
#include "foundation/kruCoreExceptions.h"
#include "foundation/kruTypes.h"
#include "msxml/MsxmlClasses.h"
#include "testsupport/TempFolder.h"
#include "win32/WinUser.h"
#include "xml/kruSAXXML.h"
#include "xml/kruXMLDOMDocument.h"
#include "xml/kruXMLDOMNodes.h"
#include "xml/kruXMLDOMParseError.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Nkruaf;

namespace {

class XMLDocument : public xmltest::ComTest {};

std::string Utf8(const WideString& text)
{
    return rtl::UnicodeString(text).ToUtf8();
}

// A failed load is reported but does not stop the test, and the document is returned all the same.
TKRUXMLDOMDocument Loaded(const char16_t* xml)
{
    TKRUXMLDOMDocument doc(true);
    EXPECT_TRUE(doc.LoadFromString(WideString(xml)));
    return doc;
}

// Each call makes a new wrapper on the current root. One taken before another load still stands
// for the old tree.
TKRUXMLDOMElement Root(const TKRUXMLDOMDocument& doc)
{
    return TKRUXMLDOMElement(doc.GetRootNode());
}

template <typename I>
TComInterface<IXMLDOMNode> AsNode(const TComInterface<I>& intf)
{
    return TComInterface<IXMLDOMNode>(static_cast<I*>(intf));
}

TVariant NodeVariant(const TComInterface<IXMLDOMNode>& node)
{
    return TVariant(static_cast<IXMLDOMNode*>(node));
}

} // namespace

// Checks which classes are tried, and in what order, for a wanted version with or without newer
// ones allowed.
TEST_F(XMLDocument, VersionWalks)
{
    // The real classes go in first, so that the fakes are registered over them.
    msxml::RegisterMsxmlClasses();
    const CLSID classes[] = {CLSID_DOMDocument60, CLSID_DOMDocument40, CLSID_msDOMDocument30, CLSID_msDOMDocument26,
                             CLSID_msDOMDocument};
    // In the order of classes, because one index picks from both.
    const char* names[] = {"60", "40", "30", "26", "10"};
    // Fakes for every version that record the tries and make nothing,
    // except the one named by works.
    std::vector<std::string> tried;
    std::string works;
    std::vector<std::unique_ptr<com::TScopedComClass>> fakes;
    // Each fake captures its own copy of i, as the loop variable is gone by the time the fake is
    // called. The shared tried and works are captured by reference.
    for (int i = 0; i < 5; ++i)
        fakes.push_back(std::make_unique<com::TScopedComClass>(classes[i], [&, i](com::REFIID iid, void** object) {
            // Asking the same class twice in a row counts as one try, so the lists below hold only
            // the steps of the walk.
            if (tried.empty() || tried.back() != names[i])
                tried.push_back(names[i]);
            // The answer COM gives for a class that is not registered, so to the wrapper this
            // version is simply not installed.
            if (works != names[i])
                return com::REGDB_E_CLASSNOTREG;
            // Made directly, because the class table's entry for 6.0 is itself a fake here. A real
            // 6.0 object plays whichever version works names.
            return msxml::CreateMsxmlObject(CLSID_DOMDocument60, iid, object);
        }));
    const struct {
        TKRUXMLVersion version;
        bool orNewer;
        std::vector<std::string> tried;
    } cases[] = {
        {xmlvAny, false, {"60", "40", "30", "26", "10"}}, {xmlv60, true, {"60"}},
        {xmlv40, false, {"40"}},                          {xmlv40, true, {"60", "40"}},
        {xmlv26, true, {"60", "40", "30", "26"}},         {xmlvIndependent, true, {"60", "40", "30", "26", "10"}},
    };
    for (const auto& c : cases) {
        // The fakes add to one list, so each case has to start with an empty one.
        tried.clear();
        TKRUXMLDOMDocument doc(true, c.version, c.orNewer);
        EXPECT_FALSE(doc.IsBound());
        EXPECT_EQ(tried, c.tried) << c.version << " " << c.orNewer;
    }
    // With newer versions allowed, the walk for xmlv30 is refused at 60 and succeeds at 40.
    // Without them only 30 is tried, and that fake refuses.
    works = "40";
    TKRUXMLDOMDocument only40(true, xmlv30, true);
    EXPECT_TRUE(only40.IsBound());
    EXPECT_FALSE(TKRUXMLDOMDocument(true, xmlv30, false).IsBound());
    // A failed re-creation keeps the object.
    EXPECT_FALSE(only40.CreateNewDocument(xmlv60, false));
    EXPECT_TRUE(only40.IsBound());

    // Takes the fakes out of the class table, so the readers and the writer below are made from
    // the real classes.
    fakes.clear();
    TKRUSAXXMLReader reader(xmlv26, false);
    EXPECT_FALSE(reader.IsBound());
    EXPECT_TRUE(TKRUSAXXMLReader(xmlv26, true).IsBound());
    EXPECT_TRUE(TKRUMXWriter(xmlvAny, false).IsBound());
}

// A plain TEST without the ComTest fixture, so nothing here has started COM on the thread. The
// constructors must leave the wrappers unbound without raising, as an exception would fail the
// test.
TEST(XMLDocumentWithoutCom, StaysUnbound)
{
    TKRUXMLDOMDocument doc(true);
    EXPECT_FALSE(doc.IsBound());
    EXPECT_FALSE(TKRUSAXXMLReader(xmlvAny, false).IsBound());
}

TEST_F(XMLDocument, TopLevelAppends)
{
    TKRUXMLDOMDocument doc(true);
    ASSERT_TRUE(doc.IsBound());
    EXPECT_TRUE(doc.GetSupportsDoc3());
    EXPECT_TRUE(doc.AppendProcessingInstruction(WideString(u"xml"), WideString(u"version='1.0'")));
    EXPECT_TRUE(doc.AppendElement(WideString(u"Configuration")));
    // XML allows one root element, so the second append must raise, and the line after it is
    // reached only if it does not.
    try {
        doc.AppendElement(WideString(u"Second"));
        ADD_FAILURE() << "no exception";
    } catch (const EKRUXMLException& e) {
        EXPECT_EQ(e.Message, rtl::UnicodeString(u"A document already exists"));
    }
    // The refused append must have left the first root in place.
    EXPECT_EQ(Root(doc).GetTagName(), WideString(u"Configuration"));
    doc.AppendComment(WideString(u"after"));
    EXPECT_EQ(Utf8(doc.GetXML()), "<?xml version='1.0'?>\n<Configuration/>\n<!--after-->\n");
}

TEST_F(XMLDocument, NodeOperations)
{
    auto doc = Loaded(u"<r><a Name=\"n\"/><b/>text</r>");
    TKRUXMLDOMNode root(AsNode(doc.GetRootNode()));
    // A copied wrapper stands for the same node, so the text set through copy is read back through
    // root.
    TKRUXMLDOMNode copy(root);
    copy.SetText(WideString(u"x"));
    EXPECT_EQ(root.GetText(), WideString(u"x"));
    // Assigning or swapping a wrapper with itself must not let go of the node it holds.
    copy = copy;
    copy.Swap(copy);
    EXPECT_TRUE(copy.IsBound());

    // Loaded afresh because SetText replaced the children of the root with the text "x".
    doc.LoadFromString(WideString(u"<r><a Name=\"n\"/><b/>text</r>"));
    TKRUXMLDOMElement r = Root(doc);
    TComInterface<IXMLDOMNode> a = r.SelectNode(WideString(u"a"));
    TComInterface<IXMLDOMNode> b = r.SelectNode(WideString(u"b"));
    // A query without a match gives an unbound wrapper and does not count as a failed call.
    EXPECT_FALSE(TKRUXMLDOMNode(r.SelectNode(WideString(u"missing"))).IsBound());
    EXPECT_EQ(TKRUXMLDOMNode(a).GetNodeAttributeValue(WideString(u"Name")), WideString(u"n"));
    EXPECT_TRUE(TKRUXMLDOMNode(b).GetNodeAttributeValue(WideString(u"Name")).IsEmpty());
    // The last child is the text node, which has no attributes at all. The answer is empty, as for
    // an element that lacks the one asked for.
    EXPECT_TRUE(TKRUXMLDOMNode(r.LastChild()).GetNodeAttributeValue(WideString(u"Name")).IsEmpty());
    TComInterface<IXMLDOMNode> attribute = TKRUXMLDOMNamedNodeMap(TKRUXMLDOMNode(a).GetAttributes())
                                               .GetNamedItem(WideString(u"Name"));
    EXPECT_TRUE(TKRUXMLDOMNode(attribute).GetIsDefault());

    // InsertAfter: between two, after the last, and refusing a stranger.
    r.InsertAfter(r.AppendElement(WideString(u"tmp")), NodeVariant(r.LastChild()));
    // Takes tmp out again, so the checks below start from a, b and the text.
    r.RemoveChild(r.LastChild());
    r.InsertAfter(AsNode(doc.CreateElement(WideString(u"m"))), NodeVariant(a));
    EXPECT_EQ(Utf8(r.GetXML()), "<r><a Name=\"n\"/><m/><b/>text</r>");
    // The last child has no next sibling to insert before, so z must end up at the end.
    r.InsertAfter(AsNode(doc.CreateElement(WideString(u"z"))), NodeVariant(r.LastChild()));
    EXPECT_EQ(Utf8(r.GetXML()), "<r><a Name=\"n\"/><m/><b/>text<z/></r>");
    {
        // Lives only in this block, so a failed call later in the test is not answered by the
        // script.
        xmltest::ScriptedBoxes boxes;
        boxes.answers = {win32::IDNO};
        // b is a sibling of a and not its child, so it cannot mark a place among the children of
        // a. After the answer No the result is empty and the tree is as before.
        EXPECT_FALSE(TKRUXMLDOMNode(a).InsertAfter(AsNode(doc.CreateElement(WideString(u"s"))), NodeVariant(b)));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find(u"The parameter is incorrect."), std::u16string::npos);
        EXPECT_EQ(Utf8(r.GetXML()), "<r><a Name=\"n\"/><m/><b/>text<z/></r>");
    }

    // A shallow clone leaves the children out, a deep one brings the whole subtree.
    EXPECT_EQ(Utf8(TKRUXMLDOMNode(r.Clone(false)).GetXML()), "<r/>");
    EXPECT_EQ(Utf8(TKRUXMLDOMNode(r.Clone(true)).GetXML()), Utf8(r.GetXML()));
}

TEST_F(XMLDocument, ElementAndCharacterData)
{
    auto doc = Loaded(u"<r/>");
    TKRUXMLDOMElement r = Root(doc);
    // Returns the attribute that was replaced, and the first time there is none. The second call
    // gives back the old attribute, still holding "one", while the element already shows "two".
    EXPECT_FALSE(r.AddAttribute(WideString(u"Name"), TVariant(u"one")));
    EXPECT_EQ(r.GetAttribute(WideString(u"Name")).ToString(), u"one");
    TKRUXMLDOMAttribute first(r.AddAttribute(WideString(u"Name"), TVariant(u"two")));
    EXPECT_EQ(first.GetValue().ToString(), u"one");
    EXPECT_EQ(Utf8(r.GetXML()), "<r Name=\"two\"/>");
    // A missing attribute is a null variant, which keeps it apart from one with an empty value.
    EXPECT_TRUE(r.GetAttribute(WideString(u"Missing")).IsNull());

    r.AppendElement(WideString(u"Section"));
    r.AppendText(WideString(u"a"));
    r.AppendText(WideString(u"b"));
    EXPECT_EQ(TKRUXMLDOMNodeList(r.GetNodes()).GetCount(), 3);
    // Joins neighbouring text nodes: Section, "a" and "b" become Section and "ab", so 3 nodes turn
    // into 2.
    r.Normalize();
    EXPECT_EQ(TKRUXMLDOMNodeList(r.GetNodes()).GetCount(), 2);
    TComInterface<IXMLDOMText> last;
    // LastChild gives a plain node, and the text calls need IXMLDOMText. The reference that
    // QueryInterface adds is then owned by last.
    r.LastChild()->QueryInterface(IID_IXMLDOMText, reinterpret_cast<void**>(&last));
    TKRUXMLDOMText ab(last);
    EXPECT_EQ(ab.GetData(), WideString(u"ab"));

    ab.SetData(WideString(u"abcdef"));
    // Cuts at offset 3: ab keeps "abc", and "def" becomes a new node right after it in the tree.
    TKRUXMLDOMText rest(ab.SplitText(3));
    EXPECT_EQ(ab.GetData(), WideString(u"abc"));
    EXPECT_EQ(rest.GetData(), WideString(u"def"));
    EXPECT_EQ(TKRUXMLDOMNode(ab.NextSibling()).GetText(), WideString(u"def"));

    ab.SetData(WideString(u"abcdef"));
    // Offsets count from zero, so 1 and 2 take two characters from the second on. Delete below
    // removes the first one, which leaves 5 of the 6.
    EXPECT_EQ(ab.SubString(1, 2), WideString(u"bc"));
    ab.Delete(0, 1);
    EXPECT_EQ(ab.GetData(), WideString(u"bcdef"));
    EXPECT_EQ(ab.GetLength(), 5);

    TComInterface<IXMLDOMComment> made = doc.CreateComment(WideString(u"note"));
    EXPECT_EQ(TKRUXMLDOMComment(made).GetData(), WideString(u"note"));
}

TEST_F(XMLDocument, LoadErrorsAndWaitFor)
{
    TKRUXMLDOMDocument doc(true);
    EXPECT_TRUE(doc.LoadFromString(rtl::UnicodeString(u"<ok/>")));
    // There is an error object after a good load too, with code 0.
    EXPECT_EQ(TKRUXMLDOMParseError(doc.GetParseError()).GetErrorCode(), 0);
    EXPECT_TRUE(doc.WaitFor());

    EXPECT_FALSE(doc.LoadFromString(WideString(u"<open>")));
    TKRUXMLDOMParseError error(doc.GetParseError());
    EXPECT_NE(error.GetErrorCode(), 0);
    EXPECT_FALSE(error.GetReason().IsEmpty());

    // A WM_QUIT taken while draining goes back into the queue.
    win32::PostQuitMessage(3);
    // The load before this one failed. A WM_QUIT alone does not make the answer false:
    // StillLoadingDocument meets one as well and gets true.
    EXPECT_FALSE(doc.WaitFor());
    win32::MSG msg{};
    // Only looks, so the message is still there for GetMessageW. That call returns 0 for WM_QUIT
    // and takes it out, so none is left for later tests.
    ASSERT_TRUE(win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_NOREMOVE));
    EXPECT_EQ(msg.message, win32::WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(win32::GetMessageW(&msg, nullptr, 0, 0), 0);

    char buffer[] = "<m>memory</m>";
    // The length leaves out the closing zero of the literal: 14 bytes in the array, 13 of XML. The
    // check after it makes sure that loading did not change the caller's buffer.
    EXPECT_TRUE(doc.LoadFromMemory(buffer, int(sizeof buffer - 1)));
    EXPECT_EQ(Root(doc).GetText(), WideString(u"memory"));
    EXPECT_STREQ(buffer, "<m>memory</m>");
}

// What the test window's procedure saw; its first timer marks the load done.
std::vector<win32::UINT> windowMessages;
// Global, like windowMessages, because a window procedure is a plain function and cannot capture
// anything from the test.
bool loadDone = false;

win32::LRESULT LoadWatcherProc(win32::HWND hwnd, win32::UINT msg, win32::WPARAM wParam, win32::LPARAM lParam)
{
    // Creating and destroying a window sends other messages too, and recording them would spoil
    // the exact comparison in the test.
    if (msg == win32::WM_USER || msg == win32::WM_TIMER)
        windowMessages.push_back(msg);
    if (msg == win32::WM_TIMER) {
        // A timer repeats until it is killed, and a second tick would add another WM_TIMER to the
        // list.
        win32::KillTimer(hwnd, wParam);
        loadDone = true;
    }
    return win32::DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(XMLDocument, StillLoadingDocument)
{
    // Both globals keep their values between runs in one process, so they are reset before the
    // document is made.
    loadDone = false;
    windowMessages.clear();
    // Reports 1 until the timer has set loadDone and 4 from then on.
    xmltest::ScriptedDocuments scripted([](xmltest::ScriptedDocument& doc) { doc.readyState = [] { return loadDone ? 4 : 1; }; });
    TKRUXMLDOMDocument doc(true);
    ASSERT_TRUE(doc.IsBound());
    EXPECT_EQ(doc.GetReadyState(), 1);
    try {
        doc.Validate();
        ADD_FAILURE() << "validated while loading";
    } catch (const EKRUXMLException& e) {
        EXPECT_EQ(e.Message, u"Cannot validate document until fully loaded");
    }

    // The wait dispatches a message, takes the WM_QUIT that comes after the
    // posted ones, and ends with the timer (due after WM_QUIT) that finishes
    // the load; the WM_QUIT goes back with its code.
    win32::WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = LoadWatcherProc;
    windowClass.lpszClassName = u"LoadWatcher";
    ASSERT_NE(win32::RegisterClassW(&windowClass), 0);
    const win32::HWND window = win32::CreateWindowExW(0, u"LoadWatcher", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                                      nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    win32::PostMessageW(window, win32::WM_USER, 0, 0);
    win32::PostQuitMessage(5);
    win32::SetTimer(window, 1, 10, nullptr);
    EXPECT_TRUE(doc.WaitFor());
    EXPECT_EQ(windowMessages, (std::vector<win32::UINT>{win32::WM_USER, win32::WM_TIMER}));
    EXPECT_EQ(doc.GetReadyState(), 4);
    win32::MSG msg{};
    // Taken out this time, so the peek below can show that exactly one WM_QUIT went back.
    ASSERT_TRUE(win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE));
    EXPECT_EQ(msg.message, win32::WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(win32::PeekMessageW(&msg, nullptr, 0, 0, win32::PM_REMOVE));
    // The window goes first, since a class cannot be unregistered while it still has a window.
    win32::DestroyWindow(window);
    win32::UnregisterClassW(u"LoadWatcher", nullptr);
}

// S_FALSE passes the usual test for success, so the wrapper has to look for it separately. The
// scripted document never calls the real save, which is why no file may appear.
TEST_F(XMLDocument, SaveAnsweringFalseIsAFailure)
{
    testsupport::TempFolder folder;
    xmltest::ScriptedDocuments scripted([](xmltest::ScriptedDocument& doc) { doc.saveResult = win32::S_FALSE; });
    TKRUXMLDOMDocument doc(true);
    ASSERT_TRUE(doc.LoadFromString(WideString(u"<r/>")));
    EXPECT_FALSE(doc.Save(TVariant(WideString(folder.Wide("out.xml")))));
    EXPECT_FALSE(std::filesystem::exists(folder.path("out.xml")));
}

TEST_F(XMLDocument, FormattedOutput)
{
    auto doc = Loaded(u"<r><a>t</a><b><c/></b></r>");
    rtl::TMemoryStream stream;
    // Without options the output has a byte order mark, a declaration and tab indentation with
    // CRLF line ends. An element that holds only text, such as a, stays on one line.
    ASSERT_TRUE(doc.SaveToStream(&stream, nullptr));
    const std::string bytes(static_cast<const char*>(stream.Memory()), std::size_t(stream.Size()));
    EXPECT_EQ(bytes, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                     "<r>\r\n\t<a>t</a>\r\n\t<b>\r\n\t\t<c/>\r\n\t</b>\r\n</r>");

    // Turns off all three defaults, so the output is the bare markup without a line break.
    TKRUXMLOutputOptions options;
    options.OmitXMLDeclaration = true;
    options.WriteBOM = false;
    options.Indent = false;
    rtl::TMemoryStream plain;
    ASSERT_TRUE(doc.SaveToStream(&plain, &options));
    EXPECT_EQ(std::string(static_cast<const char*>(plain.Memory()), std::size_t(plain.Size())),
              "<r><a>t</a><b><c/></b></r>");

    // Not well-formed: no output, and false.
    EXPECT_FALSE(CreateFormattedXML(TVariant(WideString(u"<broken>")), TVariant(), nullptr));

    testsupport::TempFolder folder("formatted");
    const rtl::UnicodeString path(folder.Wide(u"out.xml"));
    ASSERT_TRUE(doc.SaveToFile(path, &options));
    TKRUXMLDOMDocument back(true);
    EXPECT_TRUE(back.LoadFromFile(path));
    // The line end comes from GetXML, which closes each top-level node with one, as in
    // TopLevelAppends.
    EXPECT_EQ(Utf8(back.GetXML()), "<r><a>t</a><b><c/></b></r>\n");
}

TEST_F(XMLDocument, SchemaCollectionShared)
{
    auto schema = Loaded(u"<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:s\">"
                         u"<xs:element name=\"n\" type=\"xs:int\"/></xs:schema>");
    // Needed because the test calls CoCreateInstance itself and does not go through a wrapper.
    msxml::RegisterMsxmlClasses();
    TComInterface<IXMLDOMSchemaCollection> made;
    ASSERT_EQ(com::CoCreateInstance(CLSID_XMLSchemaCache60, nullptr, com::CLSCTX_INPROC_SERVER,
                                    IID_IXMLDOMSchemaCollection, reinterpret_cast<void**>(&made)),
              win32::S_OK);
    TKRUXMLDOMSchemaCollection one(made);
    // The copy shares the collection, so the schema added through one is counted and named by two.
    TKRUXMLDOMSchemaCollection two(one);
    one.Add(WideString(u"urn:s"), NodeVariant(schema.GetXMLDOMNodePtr()));
    EXPECT_EQ(two.GetCount(), 1);
    EXPECT_EQ(two.GetItem(0), WideString(u"urn:s"));

    auto doc = Loaded(u"<n xmlns=\"urn:s\">x</n>");
    // The schema wants an integer in n and the document has "x". Validate reports that in the
    // error object it returns and does not raise.
    doc.SetSchemas(TVariant(static_cast<IXMLDOMSchemaCollection*>(made)));
    EXPECT_NE(TKRUXMLDOMParseError(doc.Validate()).GetErrorCode(), 0);
}

TEST_F(XMLDocument, SaxAndWriterWrappers)
{
    TKRUMXWriter writer(xmlvAny, true);
    // The copy shares the writer, so the indent set on one is read from the other.
    TKRUMXWriter shared(writer);
    writer.SetIndent(true);
    EXPECT_TRUE(shared.GetIndent());
    TKRUSAXXMLReader reader(xmlvAny, true);
    // No boxes are scripted here, so if the malformed text led to a raised failure, the test would
    // end with it.
    reader.Parse(TVariant(WideString(u"<broken>")));
    // The test never set this feature, so it must be on from the start.
    EXPECT_TRUE(reader.GetFeature(WideString(u"prohibit-dtd")));
}
