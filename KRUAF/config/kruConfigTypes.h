// Typed configuration items: one setting each, with the store section and
// key it lives under, a description for reports, a default fixed at
// construction and a current value.
//
// Load falls back to Default, never to the current Value: an item whose key
// the store lacks (or a closed store) is back at its default afterwards.
// The text forms are those of ConvertToString and ConvertFromString.
#pragma once

#include "config/kruConfigAdaptor.h"
#include "foundation/Krutypeconversions.h"
#include "foundation/kruTypes.h"
#include "rtl/DateTime.h"
#include "rtl/UString.h"

#include <memory>

namespace Nkruaf {

class TKRUBaseConfigType {
public:
    TKRUBaseConfigType(const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                       const rtl::UnicodeString& description)
        : Section(section), Key(key), Description(description)
    {
    }
    virtual ~TKRUBaseConfigType() = default;
    TKRUBaseConfigType(const TKRUBaseConfigType&) = delete;
    TKRUBaseConfigType& operator=(const TKRUBaseConfigType&) = delete;

    // A new item of the same type and state, owned by the caller.
    virtual TKRUBaseConfigType* Clone() const = 0;
    virtual void Load(TKRUBaseConfigAdaptor* store) = 0;
    virtual void Save(TKRUBaseConfigAdaptor* store) const = 0;
    virtual void ResetToDefault() = 0;
    virtual rtl::UnicodeString DefaultAsString() const = 0;
    virtual rtl::UnicodeString ValueAsString() const = 0;
    // EConvertError for text of the wrong form; the value then stays.
    virtual void SetValueFromString(const rtl::UnicodeString& text) = 0;

    const rtl::UnicodeString Section;
    const rtl::UnicodeString Key;
    const rtl::UnicodeString Description;
};

namespace detail {
// The store operation for each value type.
inline void ReadValue(TKRUBaseConfigAdaptor& store, const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                      const int& defaultValue, int& value)
{
    store.ReadInteger(section, key, defaultValue, value);
}
inline void ReadValue(TKRUBaseConfigAdaptor& store, const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                      const double& defaultValue, double& value)
{
    store.ReadDouble(section, key, defaultValue, value);
}
inline void ReadValue(TKRUBaseConfigAdaptor& store, const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                      const rtl::TDateTime& defaultValue, rtl::TDateTime& value)
{
    store.ReadDateTime(section, key, defaultValue, value);
}
inline void ReadValue(TKRUBaseConfigAdaptor& store, const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                      const bool& defaultValue, bool& value)
{
    store.ReadBool(section, key, defaultValue, value);
}
inline void ReadValue(TKRUBaseConfigAdaptor& store, const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                      const rtl::UnicodeString& defaultValue, rtl::UnicodeString& value)
{
    store.ReadString(section, key, defaultValue, value);
}
inline void ReadValue(TKRUBaseConfigAdaptor& store, const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                      const TKRUStringList& defaultValue, TKRUStringList& value)
{
    store.ReadMultiString(section, key, defaultValue, value);
}

inline void WriteValue(TKRUBaseConfigAdaptor& store, const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                       const int& value)
{
    store.WriteInteger(section, key, value);
}
inline void WriteValue(TKRUBaseConfigAdaptor& store, const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                       const double& value)
{
    store.WriteDouble(section, key, value);
}
inline void WriteValue(TKRUBaseConfigAdaptor& store, const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                       const rtl::TDateTime& value)
{
    store.WriteDateTime(section, key, value);
}
inline void WriteValue(TKRUBaseConfigAdaptor& store, const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                       const bool& value)
{
    store.WriteBool(section, key, value);
}
inline void WriteValue(TKRUBaseConfigAdaptor& store, const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                       const rtl::UnicodeString& value)
{
    store.WriteString(section, key, value);
}
inline void WriteValue(TKRUBaseConfigAdaptor& store, const rtl::UnicodeString& section, const rtl::UnicodeString& key,
                       const TKRUStringList& value)
{
    store.WriteMultiString(section, key, value);
}
} // namespace detail

// T is one of int, double, TDateTime, bool, UnicodeString, TKRUStringList.
// A string list item holds lists of its own: Default and Value are never
// shared with the list it was made from.
template <class T>
class TKRUConfigType : public TKRUBaseConfigType {
public:
    TKRUConfigType(const rtl::UnicodeString& section, const rtl::UnicodeString& key, const T& defaultValue,
                   const rtl::UnicodeString& description)
        : TKRUBaseConfigType(section, key, description), Default(defaultValue), Value(defaultValue)
    {
    }

    TKRUBaseConfigType* Clone() const override
    {
        auto copy = std::make_unique<TKRUConfigType>(Section, Key, Default, Description);
        copy->Value = Value;
        return copy.release();
    }
    void Load(TKRUBaseConfigAdaptor* store) override { detail::ReadValue(*store, Section, Key, Default, Value); }
    void Save(TKRUBaseConfigAdaptor* store) const override { detail::WriteValue(*store, Section, Key, Value); }
    void ResetToDefault() override { Value = Default; }
    rtl::UnicodeString DefaultAsString() const override { return ConvertToString(Default); }
    rtl::UnicodeString ValueAsString() const override { return ConvertToString(Value); }
    void SetValueFromString(const rtl::UnicodeString& text) override { ConvertFromString(text, &Value); }

    const T Default;
    T Value;
};

using TKRUConfigInt = TKRUConfigType<int>;
using TKRUConfigDouble = TKRUConfigType<double>;
using TKRUConfigDateTime = TKRUConfigType<rtl::TDateTime>;
using TKRUConfigBool = TKRUConfigType<bool>;
using TKRUConfigString = TKRUConfigType<rtl::UnicodeString>;
using TKRUConfigStringList = TKRUConfigType<TKRUStringList>;

} // namespace Nkruaf
