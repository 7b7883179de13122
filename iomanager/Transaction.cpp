#include "IOManager.h"

bool IOManager::Execute(const void*, unsigned long, void*, unsigned long*) {
    return false;
}
