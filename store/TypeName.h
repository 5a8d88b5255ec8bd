#pragma once

#include <QByteArray>
#include <string>
#include <string_view>

// A type name as given to the store: a C string or a byte string. Holds a view
// only; the caller's text must outlive the call.
class TypeName {
public:
    TypeName(const char* i_name) : m_view(i_name ? i_name : "") {}
    TypeName(const std::string& i_name) : m_view(i_name) {}
    TypeName(std::string_view i_name) : m_view(i_name) {}
    TypeName(const QByteArray& i_name) : m_view(i_name.constData(), size_t(i_name.size())) {}
    std::string_view View() const { return m_view; }

private:
    std::string_view m_view;
};
