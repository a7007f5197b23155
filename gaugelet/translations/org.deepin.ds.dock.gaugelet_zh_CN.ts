<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ExpandedPanel</name>
    <message>
        <source>%1 d %2 h %3 min</source>
        <translation>%1天%2小时%3分钟</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1小时%2分钟</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1分钟</translation>
    </message>
    <message>
        <source>Hardware Monitor</source>
        <translation>硬件监控</translation>
    </message>
    <message>
        <source>Up %1</source>
        <translation>已运行 %1</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>频率</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>温度</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>内存</translation>
    </message>
    <message>
        <source>%1 of %2 GiB</source>
        <translation>%1 / %2 GiB</translation>
    </message>
    <message>
        <source>GPU</source>
        <translation>GPU</translation>
    </message>
    <message>
        <source>No GPU</source>
        <translation>无 GPU</translation>
    </message>
    <message>
        <source>Disk</source>
        <translation>磁盘</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>写入</translation>
    </message>
    <message>
        <source>Network</source>
        <translation>网络</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP 地址</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>未连接</translation>
    </message>
    <message>
        <source>Today&apos;s traffic</source>
        <translation>今日流量</translation>
    </message>
</context>
<context>
    <name>FigureView</name>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>MEM</source>
        <translation>内存</translation>
    </message>
    <message>
        <source>GPU</source>
        <translation>GPU</translation>
    </message>
</context>
<context>
    <name>ImagePicker</name>
    <message>
        <source>Drop a picture here or enter its path below</source>
        <translation>将图片拖放到此处，或在下方输入其路径</translation>
    </message>
    <message>
        <source>This picture cannot be shown</source>
        <translation>无法显示此图片</translation>
    </message>
    <message>
        <source>/path/to/picture.png</source>
        <translation>/图片/路径.png</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
</context>
<context>
    <name>InstallPrompt</name>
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
    <message>
        <source>Reload Now</source>
        <translation>立即重新加载</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>稍后</translation>
    </message>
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
</context>
<context>
    <name>MonitorMenu</name>
    <message>
        <source>Open System Monitor</source>
        <translation>打开系统监视器</translation>
    </message>
    <message>
        <source>Refresh Now</source>
        <translation>立即刷新</translation>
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
        <source>Compact figures</source>
        <translation>简洁数值</translation>
    </message>
    <message>
        <source>Detailed figures</source>
        <translation>详细数值</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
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
        <source>Display</source>
        <translation>显示内容</translation>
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
        <source>Translucent</source>
        <translation>半透明</translation>
    </message>
    <message>
        <source>Translucency</source>
        <translation>透明度</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>动画</translation>
    </message>
    <message>
        <source>Play the animation</source>
        <translation>播放动画</translation>
    </message>
    <message>
        <source>Run faster when idle</source>
        <translation>空闲时跑得更快</translation>
    </message>
    <message>
        <source>Inverts the speed: a quiet machine runs fastest</source>
        <translation>反转速度：机器越空闲，动画越快</translation>
    </message>
    <message>
        <source>Rest below CPU load</source>
        <translation>休息的 CPU 负载上限</translation>
    </message>
    <message>
        <source>Shows the resting picture at or below this load</source>
        <translation>负载不高于此值时显示休息画面</translation>
    </message>
    <message>
        <source>Background picture</source>
        <translation>背景图片</translation>
    </message>
    <message>
        <source>Use a picture</source>
        <translation>使用图片</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>模糊</translation>
    </message>
    <message>
        <source>Blur radius</source>
        <translation>模糊半径</translation>
    </message>
    <message>
        <source>Horizontal offset</source>
        <translation>水平偏移</translation>
    </message>
    <message>
        <source>Vertical offset</source>
        <translation>垂直偏移</translation>
    </message>
    <message>
        <source>System monitor</source>
        <translation>系统监视器</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>命令</translation>
    </message>
    <message>
        <source>Show again when it runs</source>
        <translation>运行时重新显示</translation>
    </message>
    <message>
        <source>A hidden pill comes back when the system monitor starts</source>
        <translation>系统监视器启动时，已隐藏的胶囊会重新出现</translation>
    </message>
    <message>
        <source>Reset all settings</source>
        <translation>重置所有设置</translation>
    </message>
    <message>
        <source>Sprite animation</source>
        <translation>精灵动画</translation>
    </message>
    <message>
        <source>such as deepin-system-monitor</source>
        <translation>例如 deepin-system-monitor</translation>
    </message>
</context>
<context>
    <name>ds::dock::GaugeletApplet</name>
    <message>
        <source>Gaugelet</source>
        <translation>Gaugelet</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>CPU %1 · Memory %2</source>
        <translation>CPU %1 · 内存 %2</translation>
    </message>
</context>
</TS>
