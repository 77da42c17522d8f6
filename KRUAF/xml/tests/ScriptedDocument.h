// Platform objects for the class table that hand every call on to real ones,
// except what the test scripts: a document whose loading state and answer
// of save the test sets (a platform whose document loads in the background
// or saves nothing), and a document element that counts the listings of
// its children.
#pragma once

#include "com/ComBase.h"
#include "com/ComInterface.h"
#include "com/OAIdl.h"
#include "msxml/Msxml2.h"
#include "msxml/MsxmlClasses.h"

#include <functional>
#include <memory>

namespace xmltest {

using namespace msxml;
using com::TComInterface;

// A node of interface I that hands every call of IXMLDOMNode on to inner_.
template <typename I>
class ForwardedNode : public com::TDispatchStub<I> {
public:
    // Answers from this wrapper alone and never asks inner_, so a caller cannot get past the
    // wrapper to the real object by way of its interfaces. An interface that the real object may
    // have but Shows does not name is refused here.
    HRESULT QueryInterface(com::REFIID iid, void** object) override
    {
        if (iid == com::IID_IUnknown || iid == com::IID_IDispatch || iid == IID_IXMLDOMNode || Shows(iid)) {
            *object = static_cast<I*>(this);
            // The pointer handed out carries a reference of its own, which the caller must give
            // back with Release.
            AddRef();
            return win32::S_OK;
        }
        *object = nullptr;
        // The out pointer is nulled before a refusal, so a caller that looks only at the pointer
        // sees that it got nothing.
        return win32::E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    // The holder that brings the count to zero destroys the object, and no call may follow that.
    // With two holders the first Release returns 1 and the second deletes and returns 0.
    ULONG Release() override
    {
        // The new count is kept in a local because references_ is gone once the object has deleted
        // itself.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    // Each plain forward returns the real node's result code and fills the caller's out parameter
    // directly, so failures and empty answers arrive unchanged.
    HRESULT get_nodeName(BSTR* name) override { return inner_->get_nodeName(name); }
    HRESULT get_nodeValue(VARIANT* value) override { return inner_->get_nodeValue(value); }
    HRESULT put_nodeValue(VARIANT value) override { return inner_->put_nodeValue(value); }
    HRESULT get_nodeType(DOMNodeType* type) override { return inner_->get_nodeType(type); }
    // The parent comes from the real tree, which knows nothing of wrappers. Walking down to a
    // child and up again therefore ends at the real node and leaves the wrapper behind.
    HRESULT get_parentNode(IXMLDOMNode** parent) override { return inner_->get_parentNode(parent); }
    HRESULT get_childNodes(IXMLDOMNodeList** children) override { return inner_->get_childNodes(children); }
    HRESULT get_firstChild(IXMLDOMNode** child) override { return inner_->get_firstChild(child); }
    HRESULT get_lastChild(IXMLDOMNode** child) override { return inner_->get_lastChild(child); }
    HRESULT get_previousSibling(IXMLDOMNode** sibling) override { return inner_->get_previousSibling(sibling); }
    HRESULT get_nextSibling(IXMLDOMNode** sibling) override { return inner_->get_nextSibling(sibling); }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override { return inner_->get_attributes(attributes); }
    // Nodes passed as arguments go on as they are and are not unwrapped, here and in the other
    // calls that change the tree.
    HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** inserted) override
    {
        return inner_->insertBefore(newChild, refChild, inserted);
    }
    HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** replaced) override
    {
        return inner_->replaceChild(newChild, oldChild, replaced);
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) override
    {
        return inner_->removeChild(child, removed);
    }
    HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** appended) override
    {
        return inner_->appendChild(newChild, appended);
    }
    HRESULT hasChildNodes(VARIANT_BOOL* has) override { return inner_->hasChildNodes(has); }
    // This gives the real document, so a caller that reaches the document through a node gets real
    // loading states and real saves, not the scripted ones.
    HRESULT get_ownerDocument(IXMLDOMDocument** document) override { return inner_->get_ownerDocument(document); }
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override { return inner_->cloneNode(deep, clone); }
    HRESULT get_nodeTypeString(BSTR* type) override { return inner_->get_nodeTypeString(type); }
    HRESULT get_text(BSTR* text) override { return inner_->get_text(text); }
    HRESULT put_text(BSTR text) override { return inner_->put_text(text); }
    HRESULT get_specified(VARIANT_BOOL* specified) override { return inner_->get_specified(specified); }
    HRESULT get_definition(IXMLDOMNode** definition) override { return inner_->get_definition(definition); }
    HRESULT get_nodeTypedValue(VARIANT* value) override { return inner_->get_nodeTypedValue(value); }
    HRESULT put_nodeTypedValue(VARIANT value) override { return inner_->put_nodeTypedValue(value); }
    HRESULT get_dataType(VARIANT* type) override { return inner_->get_dataType(type); }
    HRESULT put_dataType(BSTR type) override { return inner_->put_dataType(type); }
    HRESULT get_xml(BSTR* xml) override { return inner_->get_xml(xml); }
    HRESULT transformNode(IXMLDOMNode* stylesheet, BSTR* result) override
    {
        return inner_->transformNode(stylesheet, result);
    }
    HRESULT selectNodes(BSTR query, IXMLDOMNodeList** nodes) override { return inner_->selectNodes(query, nodes); }
    HRESULT selectSingleNode(BSTR query, IXMLDOMNode** node) override { return inner_->selectSingleNode(query, node); }
    HRESULT get_parsed(VARIANT_BOOL* parsed) override { return inner_->get_parsed(parsed); }
    HRESULT get_namespaceURI(BSTR* uri) override { return inner_->get_namespaceURI(uri); }
    HRESULT get_prefix(BSTR* prefix) override { return inner_->get_prefix(prefix); }
    HRESULT get_baseName(BSTR* name) override { return inner_->get_baseName(name); }
    HRESULT transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT output) override
    {
        return inner_->transformNodeToObject(stylesheet, output);
    }

protected:
    // Protected, so outside code cannot delete a node through this type and the reference count
    // stays in charge. It is virtual because Release deletes through this base.
    virtual ~ForwardedNode() = default;
    // The interfaces past IXMLDOMNode that this one shows.
    virtual bool Shows(com::REFIID iid) const = 0;

    // The constructor of the derived class must bind this before the first call, since no forward
    // checks it for null.
    TComInterface<I> inner_;

private:
    // Starts at zero, so a new object belongs to nobody until its first AddRef. The count is
    // changed without a lock, which ties the object to one thread.
    ULONG references_ = 0;
};

// Counts the listings of its children, each of which starts at the first.
class CountedElement final : public ForwardedNode<IXMLDOMElement> {
public:
    CountedElement(IXMLDOMElement* real, std::shared_ptr<int> listings) : listings_(std::move(listings))
    {
        // Assigned in the body because inner_ is a member of the base class and cannot stand in
        // this class's initializer list.
        inner_ = real;
    }

    // A walk that takes the first child here and goes on with get_nextSibling adds one, however
    // many children there are, because the siblings are real nodes that do not count. Listings
    // made through get_childNodes or get_lastChild are not counted either.
    HRESULT get_firstChild(IXMLDOMNode** child) override
    {
        // Counted before the real call, so an empty element or a failed call counts too. The
        // pointer must not be null, which get_documentElement ensures by making counted elements
        // only when rootListings is set.
        ++*listings_;
        return inner_->get_firstChild(child);
    }
    HRESULT get_tagName(BSTR* name) override { return inner_->get_tagName(name); }
    HRESULT getAttribute(BSTR name, VARIANT* value) override { return inner_->getAttribute(name, value); }
    HRESULT setAttribute(BSTR name, VARIANT value) override { return inner_->setAttribute(name, value); }
    HRESULT removeAttribute(BSTR name) override { return inner_->removeAttribute(name); }
    HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override
    {
        return inner_->getAttributeNode(name, attribute);
    }
    HRESULT setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) override
    {
        return inner_->setAttributeNode(attribute, replaced);
    }
    HRESULT removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) override
    {
        return inner_->removeAttributeNode(attribute, removed);
    }
    HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** elements) override
    {
        return inner_->getElementsByTagName(tagName, elements);
    }
    HRESULT normalize() override { return inner_->normalize(); }

private:
    // Added to the interfaces that QueryInterface shows for every node.
    bool Shows(com::REFIID iid) const override { return iid == IID_IXMLDOMElement; }

    // Shared with the test, so the count can still be read after the element and its document are
    // gone.
    std::shared_ptr<int> listings_;
};

// Wraps a real 6.0 document and steps in at three calls only: get_readyState, save and
// get_documentElement. The public fields steer those and are read at the time of the call, so a
// test may change them while the document is in use.
class ScriptedDocument final : public ForwardedNode<IXMLDOMDocument2> {
public:
    // The answer of get_readyState; asked on every call.
    std::function<LONG()> readyState = [] { return 4; };
    // What save answers; the real document saves first when S_OK.
    HRESULT saveResult = win32::S_OK;
    // When set, the document element counts the listings of its children
    // here.
    std::shared_ptr<int> rootListings;

    ScriptedDocument()
    {
        // Made directly and not through the class table: while a ScriptedDocuments lives, the
        // table's entry for this class leads back to this constructor, and asking it would never
        // end.
        msxml::CreateMsxmlObject(CLSID_DOMDocument60, IID_IXMLDOMDocument2, reinterpret_cast<void**>(&inner_));
    }

    // The real document is not asked, so what the caller sees can differ from the true state. A
    // function that returns 1 until a flag is set and 4 afterwards plays a load that ends later.
    // readyState must hold a function, as calling an empty one throws.
    HRESULT get_readyState(LONG* state) override
    {
        *state = readyState();
        return win32::S_OK;
    }
    // Any answer but S_OK skips the real save, so nothing is written. That includes S_FALSE, which
    // COM counts as a success code.
    HRESULT save(VARIANT target) override { return saveResult == win32::S_OK ? inner_->save(target) : saveResult; }

    // IXMLDOMDocument
    HRESULT get_doctype(IXMLDOMDocumentType** type) override { return inner_->get_doctype(type); }
    HRESULT get_implementation(IXMLDOMImplementation** implementation) override
    {
        return inner_->get_implementation(implementation);
    }
    // The same counted element for as long as the real one stays.
    HRESULT get_documentElement(IXMLDOMElement** element) override
    {
        // Without a counter the real element goes out unwrapped and nothing is counted.
        if (!rootListings)
            return inner_->get_documentElement(element);
        TComInterface<IXMLDOMElement> real;
        // The real result is kept and returned on both ways out, so wrapping does not change what
        // the caller learns about the call.
        const HRESULT result = inner_->get_documentElement(&real);
        // A document without a root has nothing to wrap, and the caller gets null with the real
        // result.
        if (!real) {
            *element = nullptr;
            return result;
        }
        // Compares the element pointers, so asking again for the same root gives the same wrapper.
        // Once another load has replaced the root, the next call makes a new one. The wrapper
        // takes its counter when it is made, so a different rootListings set later has no effect
        // until the root changes.
        if (real != countedReal_) {
            countedReal_ = real;
            counted_ = TComInterface<IXMLDOMElement>(new CountedElement(real, rootListings));
        }
        *element = counted_;
        // This reference is for the caller, and counted_ keeps its own. After the first call the
        // wrapper stands at 2, and when the caller lets go it stays alive at 1.
        counted_->AddRef();
        return result;
    }
    HRESULT putref_documentElement(IXMLDOMElement* element) override { return inner_->putref_documentElement(element); }
    // The create calls give nodes made by the real document, which can go straight into its tree.
    HRESULT createElement(BSTR tagName, IXMLDOMElement** element) override
    {
        return inner_->createElement(tagName, element);
    }
    HRESULT createDocumentFragment(IXMLDOMDocumentFragment** fragment) override
    {
        return inner_->createDocumentFragment(fragment);
    }
    HRESULT createTextNode(BSTR data, IXMLDOMText** text) override { return inner_->createTextNode(data, text); }
    HRESULT createComment(BSTR data, IXMLDOMComment** comment) override { return inner_->createComment(data, comment); }
    HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) override
    {
        return inner_->createCDATASection(data, cdata);
    }
    HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) override
    {
        return inner_->createProcessingInstruction(target, data, pi);
    }
    HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) override
    {
        return inner_->createAttribute(name, attribute);
    }
    HRESULT createEntityReference(BSTR name, IXMLDOMEntityReference** reference) override
    {
        return inner_->createEntityReference(name, reference);
    }
    HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** elements) override
    {
        return inner_->getElementsByTagName(tagName, elements);
    }
    HRESULT createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) override
    {
        return inner_->createNode(type, name, namespaceURI, node);
    }
    HRESULT nodeFromID(BSTR id, IXMLDOMNode** node) override { return inner_->nodeFromID(id, node); }
    // Loading is real and does not touch readyState: after a finished load the document still
    // reports whatever the script says.
    HRESULT load(VARIANT source, VARIANT_BOOL* loaded) override { return inner_->load(source, loaded); }
    HRESULT get_parseError(IXMLDOMParseError** error) override { return inner_->get_parseError(error); }
    HRESULT get_url(BSTR* url) override { return inner_->get_url(url); }
    HRESULT get_async(VARIANT_BOOL* async) override { return inner_->get_async(async); }
    HRESULT put_async(VARIANT_BOOL async) override { return inner_->put_async(async); }
    HRESULT abort() override { return inner_->abort(); }
    // A new text brings a new root, so the next get_documentElement wraps again. The count goes on
    // in the same rootListings and does not start over.
    HRESULT loadXML(BSTR xml, VARIANT_BOOL* loaded) override { return inner_->loadXML(xml, loaded); }
    HRESULT get_validateOnParse(VARIANT_BOOL* validate) override { return inner_->get_validateOnParse(validate); }
    HRESULT put_validateOnParse(VARIANT_BOOL validate) override { return inner_->put_validateOnParse(validate); }
    HRESULT get_resolveExternals(VARIANT_BOOL* resolve) override { return inner_->get_resolveExternals(resolve); }
    HRESULT put_resolveExternals(VARIANT_BOOL resolve) override { return inner_->put_resolveExternals(resolve); }
    HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) override { return inner_->get_preserveWhiteSpace(preserve); }
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) override { return inner_->put_preserveWhiteSpace(preserve); }
    // The handler is set on the real document, so a change in what readyState answers does not
    // call it.
    HRESULT put_onreadystatechange(VARIANT handler) override { return inner_->put_onreadystatechange(handler); }
    HRESULT put_ondataavailable(VARIANT handler) override { return inner_->put_ondataavailable(handler); }
    HRESULT put_ontransformnode(VARIANT handler) override { return inner_->put_ontransformnode(handler); }
    // IXMLDOMDocument2
    HRESULT get_namespaces(IXMLDOMSchemaCollection** namespaces) override { return inner_->get_namespaces(namespaces); }
    HRESULT get_schemas(VARIANT* schemas) override { return inner_->get_schemas(schemas); }
    HRESULT putref_schemas(VARIANT schemas) override { return inner_->putref_schemas(schemas); }
    // Does not look at readyState, so a refusal to validate during a load has to come from the
    // code that uses the document.
    HRESULT validate(IXMLDOMParseError** error) override { return inner_->validate(error); }
    HRESULT setProperty(BSTR name, VARIANT value) override { return inner_->setProperty(name, value); }
    HRESULT getProperty(BSTR name, VARIANT* value) override { return inner_->getProperty(name, value); }

private:
    // Private, so a scripted document can live only on the heap and ends through Release.
    ~ScriptedDocument() override = default;
    bool Shows(com::REFIID iid) const override { return iid == IID_IXMLDOMDocument || iid == IID_IXMLDOMDocument2; }

    // The real element that counted_ wraps, and the two are replaced together. Holding it keeps
    // its address from being used for a later root, which would make the comparison take a new
    // element for the old one.
    TComInterface<IXMLDOMElement> countedReal_;
    TComInterface<IXMLDOMElement> counted_;
};

// While one lives, the 6.0 document class makes scripted documents, each
// set up by configure.
class ScriptedDocuments {
public:
    // The comma expression registers the real classes first and then yields the class id, so the
    // scripted factory is put in after them. The factory keeps its own copy of configure and runs
    // it for each document made, so whatever configure captures by reference must live as long as
    // this object.
    explicit ScriptedDocuments(std::function<void(ScriptedDocument&)> configure)
        : registration_((RegisterMsxmlClasses(), CLSID_DOMDocument60), [configure](com::REFIID iid, void** object) {
              // Holds a reference through configure and QueryInterface. If the interface is
              // refused, this is the last holder and the document goes away with it.
              TComInterface<IXMLDOMDocument2> made(new ScriptedDocument);
              // The downcast holds because the object was made one line above. configure runs
              // before the caller gets the document, so even the first call meets the scripted
              // answers.
              configure(*static_cast<ScriptedDocument*>(static_cast<IXMLDOMDocument2*>(made)));
              return made->QueryInterface(iid, object);
          })
    {
    }

private:
    // Ends the scripted registration with this object. Documents already made hold nothing of it
    // and go on working.
    com::TScopedComClass registration_;
};

} // namespace xmltest
