/*
 * Chooses the prompts in use: an installed pointer wins, otherwise one shared MessageBoxPrompts,
 * made on first use.
 */
#include "Prompts.h"

#include "MessageBoxPrompts.h"

namespace {
Prompts* installedPrompts = nullptr;
}

Prompts& Prompts::Obj()
{
    static MessageBoxPrompts messageBoxes;
    return installedPrompts ? *installedPrompts : messageBoxes;
}

Prompts* Prompts::Install(Prompts* ip_prompts)
{
    Prompts* previous = installedPrompts;
    installedPrompts = ip_prompts;
    return previous;
}
