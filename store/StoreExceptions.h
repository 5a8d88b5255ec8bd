#pragma once

// Misuse of the item graph's schema. The store throws a pointer to a new
// instance; the objects carry no data.
class TypeAlreadyExistsException {};
class TypeNotFoundException {};
class AlreadyRelatedException {};
class NotRelatedException {};
class NullTypeException {};
