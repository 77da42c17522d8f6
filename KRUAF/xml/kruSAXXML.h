// Wrappers of the SAX reader and the XML writer, made from the newest
// MSXML version the caller allows.
#pragma once

#include "xml/kruXMLDOM.h"

namespace Nkruaf {

class TKRUSAXXMLReader : public TKRUXMLDOMBase {
public:
    // Unbound when no allowed version can be made (IsBound tells).
    TKRUSAXXMLReader(TKRUXMLVersion version, bool orNewer);
    explicit TKRUSAXXMLReader(TComInterface<IVBSAXXMLReader> intf)
        : TKRUXMLDOMBase(Identity<IVBSAXXMLReader>(intf))
    {
    }

    // Binds to the newest allowed version; false (keeping what it held)
    // when none can be made.
    bool Initialize(TKRUXMLVersion version, bool orNewer);
    TComInterface<IVBSAXXMLReader> GetSAXXMLReaderPtr() const
    {
        return Query<IVBSAXXMLReader>(IID_IVBSAXXMLReader);
    }

    bool GetFeature(const WideString& name) const;
    void SetFeature(const WideString& name, bool value);
    TVariant GetProperty(const WideString& name) const;
    void SetProperty(const WideString& name, const TVariant& value);
    TComInterface<IVBSAXEntityResolver> GetEntityResolver() const;
    void SetEntityResolver(TComInterface<IVBSAXEntityResolver> resolver);
    TComInterface<IVBSAXContentHandler> GetContentHandler() const;
    void SetContentHandler(TComInterface<IVBSAXContentHandler> handler);
    TComInterface<IVBSAXDTDHandler> GetDTDHandler() const;
    void SetDTDHandler(TComInterface<IVBSAXDTDHandler> handler);
    TComInterface<IVBSAXErrorHandler> GetErrorHandler() const;
    void SetErrorHandler(TComInterface<IVBSAXErrorHandler> handler);
    WideString GetBaseURL() const;
    void SetBaseURL(const WideString& url) const;
    WideString GetSecureBaseURL() const;
    void SetSecureBaseURL(const WideString& url) const;
    // Parse errors are not reported here: install an error handler.
    void Parse(const TVariant& input);
    void ParseURL(const WideString& url);
};

class TKRUMXWriter : public TKRUXMLDOMBase {
public:
    TKRUMXWriter(TKRUXMLVersion version, bool orNewer);
    explicit TKRUMXWriter(TComInterface<IMXWriter> intf) : TKRUXMLDOMBase(Identity<IMXWriter>(intf)) {}

    bool Initialize(TKRUXMLVersion version, bool orNewer);
    TComInterface<IMXWriter> GetMXWriterPtr() const { return Query<IMXWriter>(IID_IMXWriter); }

    TVariant GetOutput() const;
    void SetOutput(const TVariant& destination);
    WideString GetEncoding() const;
    void SetEncoding(const WideString& encoding);
    bool GetWriteBOM() const;
    void SetWriteBOM(bool write);
    bool GetIndent() const;
    void SetIndent(bool indent);
    bool GetStandalone() const;
    void SetStandalone(bool standalone);
    bool GetOmitXMLDeclaration() const;
    void SetOmitXMLDeclaration(bool omit);
    WideString GetVersion() const;
    void SetVersion(const WideString& version);
    bool GetDisableOutputEscaping() const;
    void SetDisableOutputEscaping(bool disable);
    void Flush();
};

} // namespace Nkruaf
