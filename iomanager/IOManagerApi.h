#ifndef IOMANAGER_IOMANAGERAPI_H
#define IOMANAGER_IOMANAGERAPI_H

// Export/import marker of IOManager.dll. The DLL's own sources define
// IOMANAGER_BUILDING_DLL; hosts leave it undefined and import the class.
#if defined(_WIN32)
#if defined(IOMANAGER_BUILDING_DLL)
#define IOMANAGER_API __declspec(dllexport)
#else
#define IOMANAGER_API __declspec(dllimport)
#endif
#else
#define IOMANAGER_API
#endif

#endif
