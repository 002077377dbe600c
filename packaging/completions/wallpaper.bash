# bash completion for wallpaper, the animated particle-trail live wallpaper.

_wallpaper() {
    local cur prev words cword
    _init_completion || return

    local commands="run render simulate prefs gradients outputs ctl autostart"
    local run_options="--size --fullscreen --desktop --output --preview --show-fps --settings --prefs --scene --seed"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        run | render | simulate | prefs | gradients | outputs | ctl | autostart)
            command=${words[i]}
            break
            ;;
        esac
    done

    case $prev in
    --prefs | --scene | --events | --dump | --out | --sheet)
        _filedir
        return
        ;;
    --size | --seed | --frames | --dt | --clock | --timeout | --export | --output | --kind)
        return
        ;;
    esac

    local options words_now=""
    case $command in
    "")
        words_now="$commands --help --version $run_options"
        ;;
    run)
        words_now="--help $run_options"
        ;;
    render)
        words_now="--help --out --frames --warmup --size --dt --seed --scene --prefs --events --clock --no-gyroscope --show-fps"
        ;;
    simulate)
        words_now="--help --scene --prefs --frames --dt --seed --size --clock --no-gyroscope --events --dump"
        ;;
    prefs)
        words_now="--help --prefs list get set unset path --all --force --kind"
        ;;
    gradients)
        words_now="--help --sheet --export"
        ;;
    outputs)
        words_now="--help --json"
        ;;
    ctl)
        words_now="--help --output --timeout pause resume toggle next settings reload stop status"
        ;;
    autostart)
        words_now="--help on off status"
        ;;
    esac
    COMPREPLY=($(compgen -W "$words_now" -- "$cur"))
}
complete -F _wallpaper wallpaper
