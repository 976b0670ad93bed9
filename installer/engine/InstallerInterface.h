#pragma once
// What the front ends see of the installer: product and uninstall texts, archive entries,
// pages, display elements, fields, variables, navigation and the run's outcome. Every operation
// has a default body, so a class derived from this one overrides only what it supports.
//
// Text accessors fill a caller's buffer of `size` bytes with at most size - 1 characters and a
// NUL, answering 0, or -1 on failure. Record accessors hand back a copy, zero-filled for an
// index out of range. Navigation operations receive the handler to call back.
#include "installer/engine/PageElementTable.h"
#include "installer/engine/model/ModelRecords.h"

#include <cstdint>
#include <memory>

class UiHandler;

class InstallerInterface {
public:
    virtual ~InstallerInterface();

    // Product texts.
    virtual int getFullName(char* buffer, int size);
    virtual int getMajorVersion(char* buffer, int size);
    // Major, minor and minest version joined by dots.
    virtual int getVersionString(char* buffer, int size);
    virtual int getWebsite(char* buffer, int size);
    virtual int getSupportEmail(char* buffer, int size);
    // The window icon's picture (width, height, then width x height BGRA pixels), or null. The
    // caller owns the buffer.
    virtual std::unique_ptr<unsigned char[]> getAppIcon();

    // Uninstall texts, with variable references replaced.
    virtual int getInstallLogFile(char* buffer, int size);
    virtual int getInstallBackupFile(char* buffer, int size);
    virtual int getUninstallCmd(char* buffer, int size);
    virtual int getUninstallXmlFile(char* buffer, int size);
    // A new temporary file name.
    virtual int makeTempFileName(char* buffer, int size);

    // The inflated data of the archive entry with this key, followed by a NUL that *length
    // does not count; null when there is none. The caller owns the buffer.
    virtual std::unique_ptr<unsigned char[]> extractEntry(const char* key, uint32_t* length);

    virtual PageRecord getPage(int index);
    virtual int getPageCount();
    // The page shown; -1 before the first one.
    virtual int getCurrentPageIndex();
    // The display elements of the page shown last.
    virtual PageElementRecord getPageElement(int index);
    virtual int getPageElementCount();
    virtual FieldRecord getField(int index);
    virtual int getFieldCount();

    virtual int isCancelled();
    virtual int isFinished();
    // 1 when the run has installed everything it was to install; the default answers 0.
    virtual int isInstalled();

    // The variable's index, -1 when it does not exist.
    virtual int getVariable(const char* name, char* buffer, int size);
    virtual int setVariable(const char* name, const char* value);

    // Navigation: 0, or -1 when the operation cannot be done.
    virtual int help(UiHandler* handler);
    virtual int back(UiHandler* handler);
    virtual int next(UiHandler* handler);
    virtual int cancel(UiHandler* handler);
    virtual int runPage(int index, UiHandler* handler);
};
