<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>InstallPrompt</name>
    <message>
        <source>Tunebead Plugin Notice</source>
        <translation>Tunebead 插件提示</translation>
    </message>
    <message>
        <source>The Tunebead plugin has been installed. To show music controls in the taskbar, the taskbar needs to be reloaded. If you reload it now, the Tunebead plugin will appear and be ready to use.</source>
        <translation>Tunebead 插件已安装。需要重新加载任务栏才能在任务栏中显示音乐控件。立即重新加载后，Tunebead 插件将会出现并可以使用。</translation>
    </message>
    <message>
        <source>The Tunebead plugin has been updated. To keep it displayed and working normally, the taskbar needs to be reloaded. If you reload it now, the taskbar will recover shortly.</source>
        <translation>Tunebead 插件已更新。需要重新加载任务栏才能使其保持显示并正常工作。立即重新加载后，任务栏将很快恢复。</translation>
    </message>
    <message>
        <source>Reload Now</source>
        <translation>立即重新加载</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>稍后</translation>
    </message>
</context>
</TS>
