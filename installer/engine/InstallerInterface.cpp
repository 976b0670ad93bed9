/*
 * Default bodies for every operation of the installer's front-end interface, so a derived
 * installer overrides only what it supports and the rest stays inert. Text accessors answer -1 and
 * never touch the caller's buffer. Buffer accessors return null. Record accessors return
 * value-initialized records. Counts and state queries answer 0, and navigation answers 0 without
 * calling the handler.
 */
#include "installer/engine/InstallerInterface.h"

InstallerInterface::~InstallerInterface() = default;

int InstallerInterface::getFullName(char*, int) {
    return -1;
}
int InstallerInterface::getMajorVersion(char*, int) {
    return -1;
}
int InstallerInterface::getVersionString(char*, int) {
    return -1;
}
int InstallerInterface::getWebsite(char*, int) {
    return -1;
}
int InstallerInterface::getSupportEmail(char*, int) {
    return -1;
}
std::unique_ptr<unsigned char[]> InstallerInterface::getAppIcon() {
    return nullptr;
}
int InstallerInterface::getInstallLogFile(char*, int) {
    return -1;
}
int InstallerInterface::getInstallBackupFile(char*, int) {
    return -1;
}
int InstallerInterface::getUninstallCmd(char*, int) {
    return -1;
}
int InstallerInterface::getUninstallXmlFile(char*, int) {
    return -1;
}
int InstallerInterface::makeTempFileName(char*, int) {
    return -1;
}
std::unique_ptr<unsigned char[]> InstallerInterface::extractEntry(const char*, uint32_t*) {
    return nullptr;
}
// Every index, in range or not, gets the same value-initialized record, which matches the
// out-of-range answer the interface promises.
PageRecord InstallerInterface::getPage(int) {
    return PageRecord{};
}
int InstallerInterface::getPageCount() {
    return 0;
}
// -1 is the "no page shown yet" answer, so a default installer never seems to have started.
int InstallerInterface::getCurrentPageIndex() {
    return -1;
}
PageElementRecord InstallerInterface::getPageElement(int) {
    return PageElementRecord{};
}
int InstallerInterface::getPageElementCount() {
    return 0;
}
FieldRecord InstallerInterface::getField(int) {
    return FieldRecord{};
}
int InstallerInterface::getFieldCount() {
    return 0;
}
int InstallerInterface::isCancelled() {
    return 0;
}
int InstallerInterface::isInstalled() {
    return 0;
}

int InstallerInterface::isFinished() {
    return 0;
}
// -1 reads to callers as "no such variable", and the buffer is left as the caller passed it.
int InstallerInterface::getVariable(const char*, char*, int) {
    return -1;
}
int InstallerInterface::setVariable(const char*, const char*) {
    return -1;
}
int InstallerInterface::help(UiHandler*) {
    return 0;
}
int InstallerInterface::back(UiHandler*) {
    return 0;
}
// 0 is the navigation success code, so front ends treat the step as done even though nothing
// happened.
int InstallerInterface::next(UiHandler*) {
    return 0;
}
int InstallerInterface::cancel(UiHandler*) {
    return 0;
}
int InstallerInterface::runPage(int, UiHandler*) {
    return 0;
}
