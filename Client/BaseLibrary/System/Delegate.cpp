#include "System/Delegate.h"

#include <system_error>
#include <thread>

namespace Tovik {
namespace System {

DelegateList::DelegateList(DelegateTarget* target)
    : list_(std::make_shared<const Entries>(1, EntryPointer(target)))
{
}

void DelegateList::Append(const DelegateList& other)
{
    if (other.IsEmpty())
        return;
    const std::shared_ptr<const Entries> added = other.list_;
    auto updated = std::make_shared<Entries>(list_ ? *list_ : Entries());
    updated->insert(updated->end(), added->begin(), added->end());
    list_ = std::move(updated);
}

void DelegateList::Remove(const DelegateList& other)
{
    if (IsEmpty() || other.IsEmpty())
        return;
    const std::shared_ptr<const Entries> removed = other.list_;
    auto updated = std::make_shared<Entries>(*list_);
    for (const EntryPointer& entry : *removed) {
        for (auto it = updated->begin(); it != updated->end(); ++it) {
            if (it->data() == entry.data() || entry->Equals(it->data())) {
                updated->erase(it);
                break;
            }
        }
    }
    if (updated->empty())
        list_.reset();
    else
        list_ = std::move(updated);
}

bool StartDelegateThread(std::function<void()> routine)
{
    std::thread* threadHandle = nullptr;
    try {
        threadHandle = new std::thread(std::move(routine));
    } catch (const std::system_error&) {
        threadHandle = nullptr;
    }
    if (TOVIK_ALARM_IF(threadHandle == NULL))
        return false;
    threadHandle->detach();
    delete threadHandle;
    return true;
}

}
}
