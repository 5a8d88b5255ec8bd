#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// The byte-string key of an item. Texts are stored as UTF-8 (cut at the first
// NUL), integers as decimal text and object pointers as their address in
// unsigned decimal, so that live objects can be bound to items.
class Value {
public:
    Value() = default;
    Value(const char* i_text) : m_bytes(i_text ? i_text : "") {}
    Value(char* i_text) : Value(static_cast<const char*>(i_text)) {}
    Value(const std::string& i_bytes) : m_bytes(i_bytes) {}
    Value(std::string&& i_bytes) : m_bytes(std::move(i_bytes)) {}
    Value(std::string_view i_bytes) : m_bytes(i_bytes) {}
    Value(const QByteArray& i_bytes) : m_bytes(i_bytes.constData(), size_t(i_bytes.size())) {}
    Value(const QString& i_text);
    Value(int i_number) : m_bytes(std::to_string(i_number)) {}
    Value(unsigned int i_number) : m_bytes(std::to_string(i_number)) {}
    Value(long i_number) : m_bytes(std::to_string(i_number)) {}
    Value(unsigned long i_number) : m_bytes(std::to_string(i_number)) {}
    Value(long long i_number) : m_bytes(std::to_string(i_number)) {}
    Value(unsigned long long i_number) : m_bytes(std::to_string(i_number)) {}
    template <class T>
    Value(T* ip_object) : m_bytes(std::to_string(reinterpret_cast<std::uintptr_t>(ip_object))) {}

    const std::string& Bytes() const { return m_bytes; }
    std::string_view View() const { return m_bytes; }
    bool operator==(const Value& i_other) const { return m_bytes == i_other.m_bytes; }
    bool operator!=(const Value& i_other) const { return m_bytes != i_other.m_bytes; }

private:
    std::string m_bytes;
};
