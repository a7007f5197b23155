<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ExpandedPlayer</name>
    <message>
        <source>Automatic</source>
        <translation>自动</translation>
    </message>
</context>
<context>
    <name>FolderChooser</name>
    <message>
        <source>Default music folders</source>
        <translation>默认音乐文件夹</translation>
    </message>
    <message>
        <source>Use</source>
        <translation>使用</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
</context>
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
    <message>
        <source>Gaugelet Plugin Notice</source>
        <translation>Gaugelet 插件提示</translation>
    </message>
    <message>
        <source>The Gaugelet plugin has been installed. To show hardware monitoring in the taskbar, the taskbar needs to be reloaded. If you reload it now, the Gaugelet plugin will appear and be ready to use.</source>
        <translation>Gaugelet 插件已安装。需要重新加载任务栏才能在任务栏中显示硬件监控。立即重新加载后，Gaugelet 插件将会出现并可以使用。</translation>
    </message>
    <message>
        <source>The Gaugelet plugin has been updated. To keep it displayed and working normally, the taskbar needs to be reloaded. If you reload it now, the taskbar will recover shortly.</source>
        <translation>Gaugelet 插件已更新。需要重新加载任务栏才能使其保持显示并正常工作。立即重新加载后，任务栏将很快恢复。</translation>
    </message>
</context>
<context>
    <name>LyricsView</name>
    <message>
        <source>Loading lyrics…</source>
        <translation>正在加载歌词…</translation>
    </message>
    <message>
        <source>No lyrics found</source>
        <translation>未找到歌词</translation>
    </message>
</context>
<context>
    <name>PlayerMenu</name>
    <message>
        <source>Players</source>
        <translation>播放器</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>Open Player</source>
        <translation>打开播放器</translation>
    </message>
    <message>
        <source>Quit Player</source>
        <translation>退出播放器</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Play or pause</source>
        <translation>播放或暂停</translation>
    </message>
    <message>
        <source>Next track</source>
        <translation>下一首</translation>
    </message>
    <message>
        <source>Previous track</source>
        <translation>上一首</translation>
    </message>
    <message>
        <source>Open or close the player</source>
        <translation>打开或关闭播放器面板</translation>
    </message>
    <message>
        <source>Open or close the menu</source>
        <translation>打开或关闭菜单</translation>
    </message>
    <message>
        <source>Show the player&apos;s window</source>
        <translation>显示播放器窗口</translation>
    </message>
    <message>
        <source>Do nothing</source>
        <translation>无操作</translation>
    </message>
    <message>
        <source>Change track</source>
        <translation>切换曲目</translation>
    </message>
    <message>
        <source>Change volume</source>
        <translation>调节音量</translation>
    </message>
    <message>
        <source>Seek</source>
        <translation>调节进度</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Bouncing bars</source>
        <translation>弹跳柱</translation>
    </message>
    <message>
        <source>Turbine</source>
        <translation>涡轮</translation>
    </message>
    <message>
        <source>Live audio (cava)</source>
        <translation>实时音频（cava）</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Pill</source>
        <translation>胶囊</translation>
    </message>
    <message>
        <source>Keep showing the last track when the player quits</source>
        <translation>播放器退出后仍显示最后的曲目</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>宽度</translation>
    </message>
    <message>
        <source>Corner radius</source>
        <translation>圆角半径</translation>
    </message>
    <message>
        <source>Translucent background</source>
        <translation>半透明背景</translation>
    </message>
    <message>
        <source>Translucency</source>
        <translation>透明度</translation>
    </message>
    <message>
        <source>Mouse</source>
        <translation>鼠标</translation>
    </message>
    <message>
        <source>Left click</source>
        <translation>左键单击</translation>
    </message>
    <message>
        <source>Right click</source>
        <translation>右键单击</translation>
    </message>
    <message>
        <source>Double click</source>
        <translation>双击</translation>
    </message>
    <message>
        <source>Control the player with the wheel</source>
        <translation>用滚轮控制播放器</translation>
    </message>
    <message>
        <source>Wheel</source>
        <translation>滚轮</translation>
    </message>
    <message>
        <source>Reverse the wheel direction</source>
        <translation>反转滚轮方向</translation>
    </message>
    <message>
        <source>Close the player when the pointer leaves it</source>
        <translation>指针离开时关闭播放器面板</translation>
    </message>
    <message>
        <source>Visualizer</source>
        <translation>频谱</translation>
    </message>
    <message>
        <source>Style</source>
        <translation>样式</translation>
    </message>
    <message>
        <source>Live audio needs the program cava, which is not installed.</source>
        <translation>实时音频需要 cava 程序，但它尚未安装。</translation>
    </message>
    <message>
        <source>Bars</source>
        <translation>柱数</translation>
    </message>
    <message>
        <source>Sensitivity</source>
        <translation>灵敏度</translation>
    </message>
    <message>
        <source>Lyrics</source>
        <translation>歌词</translation>
    </message>
    <message>
        <source>Show lyrics</source>
        <translation>显示歌词</translation>
    </message>
    <message>
        <source>Music folder</source>
        <translation>音乐文件夹</translation>
    </message>
    <message>
        <source>Look up lyrics on a server</source>
        <translation>从服务器查找歌词</translation>
    </message>
    <message>
        <source>Lyrics server</source>
        <translation>歌词服务器</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>验证</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>正在检查…</translation>
    </message>
    <message>
        <source>The server answers.</source>
        <translation>服务器已响应。</translation>
    </message>
    <message>
        <source>The server cannot be reached.</source>
        <translation>无法连接服务器。</translation>
    </message>
    <message>
        <source>Reset All Settings</source>
        <translation>重置所有设置</translation>
    </message>
    <message>
        <source>Hide the cover while nothing plays</source>
        <translation>未播放时隐藏封面</translation>
    </message>
    <message>
        <source>Hide the title while nothing plays</source>
        <translation>未播放时隐藏标题</translation>
    </message>
    <message>
        <source>Hide the visualizer while nothing plays</source>
        <translation>未播放时隐藏频谱</translation>
    </message>
    <message>
        <source>Server address, such as https://…</source>
        <translation>服务器地址，例如 https://…</translation>
    </message>
</context>
<context>
    <name>ds::dock::TunebeadApplet</name>
    <message>
        <source>Tunebead</source>
        <translation>Tunebead</translation>
    </message>
    <message>
        <source>No Track</source>
        <translation>暂无曲目</translation>
    </message>
</context>
</TS>
