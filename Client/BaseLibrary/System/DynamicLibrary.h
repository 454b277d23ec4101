#pragma once

#include <QString>

namespace Tovik {
namespace System {

// Owns one library loaded at run time. Names keep their Windows form: "X.dll" loads "X.so". A bare
// name is looked up in the program's folder first and then where the system keeps its libraries; a
// relative path is taken from the program's folder. The current folder is never searched.
class DynamicLibrary
{
public:
    DynamicLibrary();
    explicit DynamicLibrary(const QString& path);
    virtual ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool Load(const QString& path);
    void Unload();
    bool IsLoaded() const { return module != nullptr; }
    void SetAutoUnload(bool value) { autoUnload = value; }
    bool IsAutoUnload() const { return autoUnload; }

    // The exported function of that name, or null and false.
    template <typename Function> bool TryGetFunction(const char* name, Function*& function) const
    {
        void* address = GetFunctionAddress(name);
        function = reinterpret_cast<Function*>(address);
        return address != nullptr;
    }
    template <typename Function> bool TryGetFunction(const QString& name, Function*& function) const
    {
        return TryGetFunction(name.toUtf8().constData(), function);
    }

    // The file a Windows-style name or path stands for here.
    static QString MapPath(const QString& path);

protected:
    void* GetFunctionAddress(const char* name) const;

    bool autoUnload;
    void* module;
};

}
}
