#pragma once

#include "Data.h"

#include <QString>

// Settings live in the graph: a "global" key item (or "vglobal" for keys that
// are never saved) connected under One to the "global_value" item of its text.
namespace Settings {

// Declares "global", "vglobal" and "global_value" with their relations.
void DeclareTypes();

Item Key(TypeName i_key);
QString Get(TypeName i_key);
bool IsYes(TypeName i_key);
void Set(TypeName i_key, const QString& i_value);
// Writes the value only while the key has none (component defaults).
void SetDefault(TypeName i_key, const QString& i_value);

QString GetUnsaved(TypeName i_key);
void SetUnsaved(TypeName i_key, const QString& i_value);

// Calls the owner's member function with the key item whenever the setting
// takes a new value (PathOnConnect), or as the given relation says.
template <class Owner>
void Watch(Owner* ip_owner, TypeName i_key, void (Owner::*i_function)(Item),
           PathNodeRelation i_relation = PathOnConnect)
{
    PathNode* root = new PathNode(Key(i_key));
    new PathNode(root, "global_value", i_relation);
    d.AddPathEventHandler(root, new EventHandler<Owner, Item>(ip_owner, i_function));
}

} // namespace Settings
